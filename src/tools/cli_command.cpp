/*
 * Builds process commands for tool executables, sending batch files through the platform's helper.
 * It also runs a command with a time limit while capturing its standard output in an unnamed
 * temporary file. run_captured creates the file, redirects all three streams and starts the child,
 * then waits. A time-out or failed wait kills and reaps the child; only after a normal exit does
 * it read back at most max_output bytes from the file.
 */
#include "tools/cli_command.hpp"

#include <chrono>

#include "core/text.hpp"
#include "platform/executables.hpp"
#include "platform/temp_file.hpp"

namespace tessary {

bool has_batch_extension(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // For example "dir/a.BAT" is true, while "dir/.cmd" (a leading dot) and "x.cmd/y" (name "y") are
  // false.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  // An extension that is not valid UTF-8 is never a batch extension.
  if (!is_valid_utf8(ext)) return false;
  std::string lower = ascii_lower(ext);
  return lower == "cmd" || lower == "bat";
}

ProcessCommand build_cli_command(const std::string& path, const std::vector<std::string>& args) {
  if (has_batch_extension(path)) {
    // When batch_file_command gives nothing, the batch file is run directly like any other
    // executable.
    if (auto command = batch_file_command(path, args)) return std::move(*command);
  }
  ProcessCommand command;
  command.program = path;
  command.args = args;
  return command;
}

WaitOutcome wait_with_timeout(ChildProcess& child, uint64_t seconds) {
  return child.wait_for(std::chrono::milliseconds(seconds * 1000));
}

Result<CapturedRun> run_captured(ProcessCommand command, uint64_t timeout_seconds, size_t max_output) {
  auto file = create_unnamed_temp_file();
  if (!file) return std::move(file).take_error();
  command.in = StdioTarget::null();
  command.out = StdioTarget::file(file->get());
  command.err = StdioTarget::null();

  CapturedRun run;
  auto child = start_process(command);
  if (!child) {
    run.status = CapturedRun::Status::StartFailed;
    run.error = std::move(child).error();
    return run;
  }
  auto outcome = wait_with_timeout(*child, timeout_seconds);
  // Running means the limit passed; any other unfinished kind is a failed wait, and both end the
  // child before returning.
  if (outcome.kind != WaitOutcome::Kind::Finished) {
    child->kill_and_reap();
    run.status = outcome.kind == WaitOutcome::Kind::Running ? CapturedRun::Status::TimedOut
                                                            : CapturedRun::Status::WaitFailed;
    run.error = std::move(outcome.error);
    return run;
  }
  // Output is read only after a normal exit, from the start of the file the child wrote, and at
  // most max_output bytes.
  auto output = read_from_start(file->get(), max_output);
  if (!output) return std::move(output).take_error();
  run.status = CapturedRun::Status::Finished;
  run.exit_code = outcome.exit_code;
  run.output = std::move(output).value();
  return run;
}

}  // namespace tessary
