// Child processes, the process list and the ends of a process, as the
// backend gives them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/contract.hpp"

namespace tessary {
namespace {

using namespace std::chrono_literals;

// Runs /bin/sh with `args`, stdin and stderr sent to null and stdout to `out`; a failed start is
// recorded as a non-fatal test failure carrying the error text.
ChildProcess start(std::vector<std::string> args, StdioTarget out = StdioTarget::null()) {
  ProcessCommand command;
  command.program = "/bin/sh";
  command.args = std::move(args);
  command.in = StdioTarget::null();
  command.out = out;
  command.err = StdioTarget::null();
  auto child = start_process(command);
  if (!child) ADD_FAILURE() << child.error();
  return std::move(child).value();
}

// What a shell child printed.
std::string output_of(std::vector<std::string> args) {
  // The shell's stdout goes to an unnamed temporary file, which is read back from its start (at
  // most 4096 bytes) once the child has finished; an unreadable file gives "", so the caller's
  // comparison fails.
  auto file = create_unnamed_temp_file();
  EXPECT_TRUE(file);
  auto child = start(std::move(args), StdioTarget::file(file->get()));
  // Waiting for the end first means everything the shell wrote is already in the file when it is
  // read.
  EXPECT_EQ(child.wait_for(30s).kind, WaitOutcome::Kind::Finished);
  auto text = read_from_start(file->get(), 4096);
  return text ? *text : "";
}

// Takes a fresh snapshot on each call and scans it for `pid`, so repeated calls see the list
// change over time.
std::optional<ProcessEntry> listed(uint32_t pid) {
  for (auto& entry : snapshot_processes())
    if (entry.pid == pid) return entry;
  return std::nullopt;
}

// Waits until the process is no longer listed (a signal takes a moment).
bool ends(uint32_t pid) {
  // Up to 500 checks 10 ms apart, so about five seconds before reporting that the process is still
  // listed.
  for (int i = 0; i < 500; ++i) {
    if (!listed(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A plain exit gives its own code, and a death by signal is reported as 128 plus the signal
// number: 128 + 15 = 143 for TERM and 128 + 9 = 137 for KILL.
TEST(Processes, AChildEndsWithItsCodeOrItsSignal) {
  const struct {
    const char* script;
    int code;
  } kCases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}};
  for (const auto& c : kCases) {
    auto child = start({"-c", c.script});
    auto outcome = child.wait_for(30s);
    EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished) << c.script;
    EXPECT_EQ(outcome.exit_code, c.code) << c.script;
    // A second wait on a child that has already been reaped must fail, not report the end again.
    EXPECT_EQ(child.wait_for(0ms).kind, WaitOutcome::Kind::Failed) << "reaped once: " << c.script;
  }
}

// A missing program must come back as an error with a non-empty message, not as a child that exits
// at once.
TEST(Processes, AProgramThatCannotStartIsAnError) {
  ProcessCommand command;
  command.program = "/nonexistent/program";
  auto child = start_process(command);
  ASSERT_FALSE(child);
  EXPECT_FALSE(child.error().empty());
  command.program = "sh";  // no search is made
  EXPECT_FALSE(start_process(command));
}

TEST(Processes, AChildHasOnlyItsStreamsAndAGroupOfItsOwn) {
  // Opened without O_CLOEXEC, so only start_process itself can keep this descriptor out of the
  // child; descriptors 0 to 2 are already taken, hence at least 3.
  int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(leaked, 3);
  std::string fd = std::to_string(leaked);
  // The shell checks its own /proc fd folder for the same descriptor number.
  EXPECT_EQ(output_of({"-c", "[ -e /proc/$$/fd/" + fd + " ] && echo leaked || echo alone"}), "alone\n");
  ::close(leaked);
  // The fifth field of /proc/PID/stat is the process group.
  EXPECT_EQ(
      output_of({"-c", "read -r pid name state parent group rest < /proc/$$/stat; [ $pid = $group ] && echo own"}),
      "own\n");
  // Signals the parent ignores are the default again in the child.
  ::signal(SIGTERM, SIG_IGN);
  // SIGTERM is ignored in the parent only while the child starts; if the child inherited that,
  // `kill -TERM $$` would do nothing and `exit 0` would run.
  auto child = start({"-c", "kill -TERM $$; exit 0"});
  ::signal(SIGTERM, SIG_DFL);
  // 143 shows that the signal's default action ended the shell.
  EXPECT_EQ(child.wait_for(30s).exit_code, 128 + SIGTERM);
}

TEST(Processes, WaitingLeavesARunningChildAndKillingEndsItsGroup) {
  auto file = create_unnamed_temp_file();
  ASSERT_TRUE(file);
  // The shell starts sleep in the background, prints its pid and waits, so the child stays running
  // and the grandchild is in its group.
  auto child = start({"-c", "sleep 60 & echo $!; wait"}, StdioTarget::file(file->get()));
  std::string grandchild;
  // Polls up to 500 times 10 ms until a full line, the grandchild's pid and a newline, is in the
  // file.
  for (int i = 0; i < 500 && grandchild.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    if (auto text = read_from_start(file->get(), 64)) grandchild = *text;
  }
  ASSERT_NE(grandchild.find('\n'), std::string::npos);
  // A short wait must return Running and leave the child alive.
  EXPECT_EQ(child.wait_for(50ms).kind, WaitOutcome::Kind::Running);
  // kill_and_reap must end the whole group; the grandchild is checked with ends() because it
  // leaves the list only a moment later.
  child.kill_and_reap();
  EXPECT_FALSE(listed(child.pid()));
  EXPECT_TRUE(ends(static_cast<uint32_t>(std::stoul(grandchild))));
}

// Dropping the ChildProcess at the end of the block must both end the child and reap it.
TEST(Processes, AChildEndsWithItsOwner) {
  uint32_t pid = 0;
  {
    auto child = start({"-c", "sleep 60"});
    pid = child.pid();
    ASSERT_TRUE(listed(pid));
  }
  EXPECT_FALSE(listed(pid));  // ended and reaped: no zombie either
}

// Facts about the test's own process: image name, the same path as /proc/self/exe, the effective
// uid as a decimal string and a positive start time.
TEST(Processes, TheListHoldsEveryProcessWithStableFacts) {
  auto self = listed(current_process_id());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->pid, static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(self->image_name, "test_platform");
  char exe[4096] = {};
  // readlink writes no terminator; the zeroed buffer and the size minus one keep the string
  // terminated.
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(self->executable, std::string(exe));
  ASSERT_FALSE(self->args.empty());
  EXPECT_EQ(self->owner, std::to_string(::geteuid()));
  EXPECT_GT(self->started_at, 0u);

  // exec keeps the pid but swaps the shell for sleep, so the list is polled (up to 200 times 10
  // ms) until the entry shows "sleep" rather than "sh".
  auto child = start({"-c", "exec sleep 60"});
  std::optional<ProcessEntry> first;
  for (int i = 0; i < 200 && !(first && first->image_name == "sleep"); ++i) {
    std::this_thread::sleep_for(10ms);
    first = listed(child.pid());
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->image_name, "sleep");
  EXPECT_EQ(first->args, (std::vector<std::string>{"sleep", "60"}));
  // The start time must be the same in a later snapshot, since ends compare it to decide that the
  // pid still means the same process.
  EXPECT_EQ(listed(child.pid())->started_at, first->started_at);
  child.kill_and_reap();
  EXPECT_FALSE(listed(child.pid()));
}

// DISPLAY is unset so that request_window_close has no display to reach; each case pairs an end
// with the exit code its signal gives.
TEST(Processes, EndsReachOnlyTheProcessThatWasSeen) {
  ::unsetenv("DISPLAY");
  const struct {
    bool (*end)(uint32_t, uint64_t);
    int code;
  } kCases[] = {{request_end, 128 + SIGTERM}, {force_stop, 128 + SIGKILL}};
  for (const auto& c : kCases) {
    auto child = start({"-c", "sleep 60"});
    auto seen = listed(child.pid());
    ASSERT_TRUE(seen);
    EXPECT_FALSE(c.end(child.pid(), seen->started_at + 1));  // another process that took the id
    EXPECT_EQ(child.wait_for(100ms).kind, WaitOutcome::Kind::Running);
    EXPECT_FALSE(request_window_close(child.pid()));  // no window, no display
    EXPECT_TRUE(c.end(child.pid(), seen->started_at));
    // request_end must give 143 (TERM) and force_stop 137 (KILL).
    EXPECT_EQ(child.wait_for(30s).exit_code, c.code);
    EXPECT_FALSE(c.end(child.pid(), seen->started_at));  // gone
  }
}

}  // namespace
}  // namespace tessary
