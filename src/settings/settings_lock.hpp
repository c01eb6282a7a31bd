// The lock that keeps apply, restore and the saves of the app's settings
// from overlapping: within this process (a mutex) and across every process
// of the user (a lock file beside the settings file: a second window and
// tessary-invoke wait for each other). A fault that escapes while it is held
// leaves it poisoned for the life of the process: a half-done change must not
// be built on.
//
// Apply and restore also lock the folder that holds the tool's files. A copy
// that cannot use the lock file (a folder or a link in its place, a settings
// folder it may not enter, one that is a file) still excludes every other
// writer of those files through that lock, which every apply and restore
// takes: it goes on under the folder's lock alone and leaves the app's
// settings and the saved key, which only the lock file guards, alone. Where
// the file system takes no locks at all (NFS without its lock service), a
// stand-in lock in the login's runtime folder, named by the locked file's
// identity, takes the place of each.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/file_system.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

// Why the lock was not taken. The user is told kSettingsLockUnavailable for
// the first three; standard error gets the cause.
enum class SettingsLockFailure {
  poisoned,      // a fault escaped while it was held
  timed_out,     // other holders kept it past the wait
  no_lock_file,  // the lock file or its folder could not be made, opened or locked
  no_lock,       // for a tool: neither the lock file nor the tool's folder (a text of its own)
};
inline constexpr std::string_view kSettingsLockUnavailable = "Settings lock unavailable";

// How long a caller waits for the other holders. An apply holds the lock for
// at most a few seconds (its child processes have time-outs of 5 seconds
// each), so this is many of them queued up, or a holder that hangs.
inline constexpr std::chrono::milliseconds kSettingsLockWait = std::chrono::seconds(120);

// Why the lock file could not be used, another holder aside.
struct SettingsLockProblem {
  std::filesystem::path file;  // the lock file, or the folder that could not hold it
  FileProblem problem;
  std::string system_text;
};

// "The settings lock file {} cannot be used ({}). ..." or its Korean form.
std::string settings_lock_problem_note(const SettingsLockProblem& problem, bool english);

class SettingsGuard {
 public:
  SettingsGuard(SettingsGuard&&) noexcept;
  SettingsGuard& operator=(SettingsGuard&&) = delete;
  ~SettingsGuard();

  // Set when the guard holds the tool's lock without the lock file: the
  // tool's files may be written, the app's settings and the saved key not.
  const std::optional<SettingsLockProblem>& problem() const { return problem_; }

 private:
  friend struct SettingsLockTaker;
  SettingsGuard(std::unique_lock<std::timed_mutex> lock);
  std::unique_lock<std::timed_mutex> lock_;
  UniqueHandle file_;  // the lock across processes; none without a settings folder
  UniqueHandle tool_;  // the tool's folder; none outside apply and restore
  std::optional<SettingsLockProblem> problem_;
  int uncaught_at_entry_;
};

// Waits for the lock; fails with "Settings lock unavailable" once poisoned,
// after `wait`, or when the lock file cannot be opened (SettingsLockFailure).
Result<SettingsGuard> lock_settings(std::chrono::milliseconds wait = kSettingsLockWait);

// The same lock for a save of the app's own settings alone (MCP
// registration), which a poisoned lock does not refuse: it changes no tool's
// files and reads the settings afresh.
Result<SettingsGuard> lock_settings_for_save(std::chrono::milliseconds wait = kSettingsLockWait);

// For apply and restore: the lock, then the lock of `tool_folder`, the
// folder that holds the tool's files. A missing folder holds nothing to
// guard and takes no lock; when the lock file cannot be used, the guard
// holds the folder's lock alone, with `problem` set (an apply, `create`,
// then makes the folder). When neither can be had, the failure (kind
// no_lock) names both, in the language asked.
Result<SettingsGuard> lock_settings_for_tool(const std::filesystem::path& tool_folder, bool create, bool english,
                                             FileSystem& fs = system_file_system(),
                                             std::chrono::milliseconds wait = kSettingsLockWait);

// Whether a caller of this process holds the lock now (the window waits for
// its own work before it closes; another process's work goes on without it).
bool settings_lock_held();

// Blocks until no caller of this process holds the lock.
void wait_for_settings_lock_free();

}  // namespace tessary
