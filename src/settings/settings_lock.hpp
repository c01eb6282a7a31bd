// The lock that keeps apply, restore and the saves of the app's settings
// from overlapping: within this process (a mutex) and across every process
// of the user (a lock file beside the settings file: a second window and
// tessary-invoke wait for each other). A fault that escapes while it is held
// leaves it poisoned for the life of the process: a half-done change must not
// be built on.
#pragma once

#include <chrono>
#include <mutex>
#include <string_view>

#include "core/result.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

// Why the lock was not taken. The user is told kSettingsLockUnavailable for
// each; standard error gets the cause.
enum class SettingsLockFailure {
  poisoned,     // a fault escaped while it was held
  timed_out,    // other holders kept it past the wait
  no_lock_file  // the lock file or its folder could not be made, opened or locked
};
inline constexpr std::string_view kSettingsLockUnavailable = "Settings lock unavailable";

// How long a caller waits for the other holders. An apply holds the lock for
// at most a few seconds (its child processes have time-outs of 5 seconds
// each), so this is many of them queued up, or a holder that hangs.
inline constexpr std::chrono::milliseconds kSettingsLockWait = std::chrono::seconds(120);

class SettingsGuard {
 public:
  SettingsGuard(SettingsGuard&&) noexcept;
  SettingsGuard& operator=(SettingsGuard&&) = delete;
  ~SettingsGuard();

 private:
  friend Result<SettingsGuard> take_settings_lock(bool, std::chrono::milliseconds);
  SettingsGuard(std::unique_lock<std::timed_mutex> lock, UniqueHandle file);
  std::unique_lock<std::timed_mutex> lock_;
  UniqueHandle file_;  // the lock across processes; none without a settings folder
  int uncaught_at_entry_;
};

// Waits for the lock; fails with "Settings lock unavailable" once poisoned,
// after `wait`, or when the lock file cannot be opened (SettingsLockFailure).
Result<SettingsGuard> lock_settings(std::chrono::milliseconds wait = kSettingsLockWait);

// The same lock for a save of the app's own settings alone (MCP
// registration), which a poisoned lock does not refuse: it changes no tool's
// files and reads the settings afresh.
Result<SettingsGuard> lock_settings_for_save(std::chrono::milliseconds wait = kSettingsLockWait);

// Whether a caller of this process holds the lock now (the window waits for
// its own work before it closes; another process's work goes on without it).
bool settings_lock_held();

// Blocks until no caller of this process holds the lock.
void wait_for_settings_lock_free();

}  // namespace tessary
