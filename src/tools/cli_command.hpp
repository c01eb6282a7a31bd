// Running a tool's command line: the command for an executable path, the wait
// with a time limit, and the run whose standard output is kept in an unnamed
// temporary file (a pipe could fill, and a grandchild holding it open would
// keep the reader waiting).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/process_runner.hpp"

namespace tessary {

// True when the path's file name has the extension "cmd" or "bat" (any ASCII
// letter case); a leading dot starts no extension (".cmd" has none).
bool has_batch_extension(std::string_view path);

// The command for the executable and its arguments: batch files through the
// platform's command interpreter where it has one, anything else directly.
// Streams and flags keep the launcher's defaults for the caller to set.
ProcessCommand build_cli_command(const std::string& path, const std::vector<std::string>& args);

// Waits at most `seconds` for the child; on a time-out it is left running for
// the caller to end (`ChildProcess::kill_and_reap`).
WaitOutcome wait_with_timeout(ChildProcess& child, uint64_t seconds);

struct CapturedRun {
  enum class Status { Finished, StartFailed, TimedOut, WaitFailed };
  Status status = Status::StartFailed;
  int exit_code = 0;   // Finished
  std::string output;  // Finished: the start of standard output, at most the limit asked
  std::string error;   // StartFailed, WaitFailed: the system's text
};

// Runs the command with standard input from the null device, standard output
// to an unnamed temporary file and standard error to the null device (the
// command's own stream settings are replaced). A run that outlives the limit
// or whose wait fails is ended with its whole process group. Failures of the
// temporary file are errors; everything about the child is in the outcome.
Result<CapturedRun> run_captured(ProcessCommand command, uint64_t timeout_seconds, size_t max_output);

}  // namespace tessary
