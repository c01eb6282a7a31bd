// Starting a program as a child process and waiting for it. A program is
// started directly, never through a shell; the child gets only its three
// standard streams and runs in a process group of its own, so that ending it
// also ends what it started (npm's launchers run the real tool as a
// grandchild).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

// Where one standard stream of the child goes.
struct StdioTarget {
  enum class Kind { Inherit, Null, File };
  Kind kind = Kind::Inherit;
  NativeHandle handle = kNoHandle;  // for Kind::File; the caller keeps owning it

  static StdioTarget inherit() { return {}; }
  static StdioTarget null() { return {Kind::Null, kNoHandle}; }
  static StdioTarget file(NativeHandle handle) { return {Kind::File, handle}; }
};

struct ProcessCommand {
  std::string program;            // a path, as UTF-8 text; no search is made
  std::vector<std::string> args;  // after the program itself, UTF-8
  StdioTarget in, out, err;
  // No console window for the child (Windows); nothing to hide elsewhere.
  bool no_window = false;
};

struct WaitOutcome {
  enum class Kind { Finished, Running, Failed };
  Kind kind = Kind::Failed;
  // Finished: the exit code; a child ended by a signal counts as 128 + the
  // signal number, never 0.
  int exit_code = 0;
  std::string error;  // Failed: the system's text

  static WaitOutcome finished(int code) { return {Kind::Finished, code, {}}; }
  static WaitOutcome running() { return {Kind::Running, 0, {}}; }
  static WaitOutcome failed(std::string text) { return {Kind::Failed, 0, std::move(text)}; }
};

// A started child. Its owner decides when it ends; a child still running when
// the object goes away is ended with its group and reaped, so none is left
// behind as a zombie.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  uint32_t pid() const { return pid_; }

  // Waits at most `limit` for the child to end; a running child is left running.
  WaitOutcome wait_for(std::chrono::milliseconds limit);
  // Ends the child's whole process group at once and waits until the child
  // has ended. Nothing happens to a child already reaped.
  void kill_and_reap();

 private:
  friend Result<ChildProcess> start_process(const ProcessCommand& command);
  ChildProcess(uint32_t pid, NativeHandle handle) : pid_(pid), handle_(handle) {}
  void release();
  uint32_t pid_ = 0;
  // What the system keeps the child by until it is reaped; closed in release().
  NativeHandle handle_ = kNoHandle;
  bool reaped_ = false;
};

// Starts the command; the error is the system's text (for a missing program,
// say).
Result<ChildProcess> start_process(const ProcessCommand& command);

}  // namespace tessary
