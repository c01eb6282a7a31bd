/*
 * Tests the process helpers on this platform against real child processes. They cover
 * first_version_line's reading of version output, the batch-extension check and command building,
 * start_process and wait_with_timeout, and probe_tool_version against small shell scripts written
 * into temporary folders. The timing tests bound elapsed steady_clock time from both sides, and
 * several take seconds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"
#include "tools/cli_command.hpp"
#include "tools/tool_version.hpp"

namespace tessary {
namespace {

using testing::TempDir;
using testing::write_script;
using Clock = std::chrono::steady_clock;

// The expected result is the first line that is not blank, trimmed of surrounding white space, or
// nullopt when every line is blank.
TEST(FirstVersionLine, Table) {
  const struct {
    const char* output;
    std::optional<std::string> line;
  } cases[] = {
      {"\r\n  2.1.3 (Claude Code)\r\n", "2.1.3 (Claude Code)"},
      {"codex-cli 0.177.3\n", "codex-cli 0.177.3"},
      {"1.19.5", "1.19.5"},
      {"\n \t\r\n\r\n", std::nullopt},
      {"", std::nullopt},
      {"\xe3\x80\x80 v1\xc2\xa0\n", "v1"},  // U+3000 and U+00A0 are white space
      {"\xff 1.0\n", "\xef\xbf\xbd 1.0"},   // ill-formed bytes read as U+FFFD
      {"\r\r\n1\n", "1"},                   // a lone "\r" line is blank
      {"first\nsecond\n", "first"},
  };
  // PrintToString shows the failing input with its escapes.
  for (const auto& c : cases) EXPECT_EQ(first_version_line(c.output), c.line) << ::testing::PrintToString(c.output);
}

TEST(BuildCliCommand, ExtensionAndDirectRun) {
  const struct {
    const char* path;
    bool batch;
  } cases[] = {
      {"C:\\npm\\claude.CMD", true}, {"/x/claude.bat", true},      {"/x/claude.Bat", true},
      {"/x/claude.exe", false},      {"/x/.cmd", false},           {"/x/claude", false},
      {"/x.cmd/claude", false},      {"/x/claude.cmd.exe", false}, {"/x/claude.\xff", false},
  };
  // Only a ".cmd" or ".bat" ending counts, in any case, on the last path component, with a name
  // before it: "/x/.cmd" and "/x.cmd/claude" are false.
  for (const auto& c : cases) EXPECT_EQ(has_batch_extension(c.path), c.batch) << c.path;

  // This platform has no batch interpreter: every path runs as itself, the
  // arguments kept whole.
  auto command = build_cli_command("/x/claude.cmd", {"mcp", "a b", "&|<>^%!\""});
  EXPECT_EQ(command.program, "/x/claude.cmd");
  EXPECT_EQ(command.args, (std::vector<std::string>{"mcp", "a b", "&|<>^%!\""}));
  EXPECT_EQ(command.out.kind, StdioTarget::Kind::Inherit);
  EXPECT_FALSE(command.no_window);
}

TEST(WaitWithTimeout, GivesTheExitCodeWhenTheProcessEnds) {
  TempDir t;
  // The script exits with 7 after one second.
  write_script(t / "one-second", "sleep 1; exit 7");
  auto command = build_cli_command((t / "one-second").string(), {});
  // The null targets keep the script's output out of the test's own.
  command.in = command.out = command.err = StdioTarget::null();
  auto child = start_process(command);
  ASSERT_TRUE(child.ok()) << child.error();
  auto start = Clock::now();
  auto outcome = wait_with_timeout(*child, 600);
  auto took = Clock::now() - start;
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished);
  EXPECT_EQ(outcome.exit_code, 7);
  // More than 800 ms shows that the wait really waited for the one-second sleep.
  EXPECT_GT(took, std::chrono::milliseconds(800));
  EXPECT_LT(took, std::chrono::seconds(4));
}

TEST(WaitWithTimeout, LeavesARunningProcessRunningUntilKilled) {
  auto child = start_process({"/bin/sleep", {"30"}, StdioTarget::null(), StdioTarget::null(), StdioTarget::null()});
  ASSERT_TRUE(child.ok()) << child.error();
  // A limit of 0 answers at once. kill with signal 0 only checks that the process still exists.
  EXPECT_EQ(wait_with_timeout(*child, 0).kind, WaitOutcome::Kind::Running);
  EXPECT_EQ(::kill(static_cast<pid_t>(child->pid()), 0), 0);
  ::kill(static_cast<pid_t>(child->pid()), SIGKILL);
  auto outcome = wait_with_timeout(*child, 5);
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished);
  // A signal death is reported as 128 plus the signal number, 137 for SIGKILL.
  EXPECT_EQ(outcome.exit_code, 128 + SIGKILL);
}

TEST(StartProcess, MissingProgramFailsWithTheSystemText) {
  auto child = start_process({"/nonexistent/tessary-tool", {}, {}, {}, {}});
  ASSERT_FALSE(child.ok());
  // The text is the system's message followed by the error number.
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

// If start_process let this descriptor through, it would take number 3 or higher in ls and push
// ls's own folder descriptor past 3.
TEST(StartProcess, ChildGetsNoOtherDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  auto run = run_captured(build_cli_command("/bin/ls", {"/proc/self/fd"}), 5, 4096);
  ::close(leaked);
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->status, CapturedRun::Status::Finished);
  // 0, 1, 2 and the folder ls itself reads.
  EXPECT_EQ(run->output, "0\n1\n2\n3\n");
}

// True when the stat file cannot be read, or when the state is Z: the process ended but has not
// been reaped. The state is read after the last ')', since the name in parentheses may contain
// spaces; in "12 (sleep) Z ..." the character two past ')' is "Z".
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

TEST(ProbeToolVersion, Outcomes) {
  TempDir t;
  write_script(t / "ok", "printf '\\r\\n  2.1.3 (Claude Code)\\r\\n'; echo noise >&2");
  write_script(t / "blank", "printf '\\n  \\r\\n'");
  write_script(t / "fails", "echo 2.1.3; exit 1");
  write_script(t / "stderr-only", "echo 2.1.3 >&2");
  // Only stdout counts and stderr noise is ignored. A nonzero exit, output on stderr alone, or a
  // missing file each give nullopt.
  EXPECT_EQ(probe_tool_version((t / "ok").string()), "2.1.3 (Claude Code)");
  EXPECT_EQ(probe_tool_version((t / "blank").string()), std::nullopt);
  EXPECT_EQ(probe_tool_version((t / "fails").string()), std::nullopt);
  EXPECT_EQ(probe_tool_version((t / "stderr-only").string()), std::nullopt);
  EXPECT_EQ(probe_tool_version((t / "missing").string()), std::nullopt);
}

// A version command that never ends is stopped after 5 seconds together with
// what it started.
TEST(ProbeToolVersion, HangingCommandIsEndedWithItsGroup) {
  TempDir t;
  auto pidfile = (t / "grandchild").string();
  // The script prints a version, starts a background sleep whose pid it writes to the file, then
  // waits for it. The probe gives up after about 5 s, within the window of 4.9 to 8 s, and
  // discards the "1.0" it saw.
  write_script(t / "hangs", "echo 1.0; sleep 300 & echo $! > " + pidfile + "; wait");
  auto start = Clock::now();
  EXPECT_EQ(probe_tool_version((t / "hangs").string()), std::nullopt);
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(8));
  std::ifstream in(pidfile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  // The grandchild may take a moment to vanish or become a zombie, so this polls up to 100 times
  // 20 ms, 2 s in all.
  for (int i = 0; i < 100 && !process_gone(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(process_gone(grandchild));
}

}  // namespace
}  // namespace tessary
