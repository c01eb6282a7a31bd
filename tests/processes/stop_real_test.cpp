// The stop on real processes: the forced end, the polite end of a process
// without a window, and the polite close of a small X client under Xvfb,
// with and without a window manager.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "fake_tools.hpp"
#include "platform/process_stop.hpp"
#include "processes/inspect.hpp"
#include "processes/stop.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "x_display.hpp"

namespace tessary {
namespace {

using namespace tessary::testing;
using Clock = std::chrono::steady_clock;

// The tool's listing, when it holds the test's own processes and nothing
// else: a stop test never approves a process it did not start.
std::optional<std::vector<RunningProcess>> listing_of_only(const char* tool, const std::set<uint32_t>& ours) {
  std::vector<RunningProcess> list;
  bool all = eventually([&] {
    auto r = inspect_tool_processes(tool);
    if (!r) return false;
    list = *r;
    std::set<uint32_t> seen;
    for (const auto& p : list) seen.insert(p.pid);
    return seen == ours;
  });
  if (!all) {
    ADD_FAILURE() << "other " << tool << " processes run on this machine; not stopping anything";
    return std::nullopt;
  }
  return list;
}

TEST(RealStop, ForceEndsASleepingCopy) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  auto approved = listing_of_only("claude", {fake.pid()});
  ASSERT_TRUE(approved);
  auto start = Clock::now();
  auto r = stop_running_processes("claude", *approved, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  auto outcome = fake.child->wait_for(std::chrono::seconds(1));
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished);
  EXPECT_EQ(outcome.exit_code, 128 + SIGKILL);
}

// Both signals go only to the process that was seen: one with the same id
// but another start time is left alone.
TEST(RealStop, SignalsNeverHitAProcessWithAnotherStartTime) {
  const struct {
    const char* name;
    bool (*send)(uint32_t, uint64_t);
    int exit_code;
  } kSignals[] = {{"request_end", request_end, 128 + SIGTERM}, {"force_stop", force_stop, 128 + SIGKILL}};
  for (const auto& signal : kSignals) {
    TempDir t;
    auto fake = start_sleeping_copy(t / "bin/claude");
    auto listed = listing_of_only("claude", {fake.pid()});
    ASSERT_TRUE(listed) << signal.name;
    EXPECT_FALSE(signal.send(fake.pid(), listed->front().startedAt + 1)) << signal.name;
    EXPECT_EQ(fake.child->wait_for(std::chrono::milliseconds(200)).kind, WaitOutcome::Kind::Running) << signal.name;
    EXPECT_TRUE(signal.send(fake.pid(), listed->front().startedAt)) << signal.name;
    auto outcome = fake.child->wait_for(std::chrono::seconds(5));
    EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished) << signal.name;
    EXPECT_EQ(outcome.exit_code, signal.exit_code) << signal.name;
  }
}

// The client, copied under the tool's name, started with its output in a
// file so the test knows when its window is up.
struct ClientUnderTest {
  UniqueHandle output;
  FakeProcess process;
};

ClientUnderTest start_client(const std::filesystem::path& path, std::vector<std::string> args = {}) {
  copy_program(TESSARY_X_CLOSE_CLIENT, path);
  ClientUnderTest client;
  auto out = create_unnamed_temp_file();
  if (!out) {
    ADD_FAILURE() << out.error();
    return client;
  }
  client.output = std::move(out).value();
  auto child = start_process({path.string(), std::move(args), StdioTarget::null(),
                              StdioTarget::file(client.output.get()), StdioTarget::null()});
  if (!child) {
    ADD_FAILURE() << child.error();
    return client;
  }
  client.process.child = std::make_unique<ChildProcess>(std::move(child).value());
  if (!wait_for_output(client.output.get(), "ready\n")) ADD_FAILURE() << "the X client never showed its window";
  return client;
}

void polite_close_ends_the_client(bool with_manager) {
  XDisplay display(with_manager);
  ASSERT_TRUE(display.ready());
  TempDir t;
  auto client = start_client(t / "bin/claude");
  ASSERT_TRUE(client.process.child);
  auto approved = listing_of_only("claude", {client.process.pid()});
  ASSERT_TRUE(approved);
  auto r = stop_running_processes("claude", *approved, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  auto outcome = client.process.child->wait_for(std::chrono::seconds(1));
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Finished);
  EXPECT_EQ(outcome.exit_code, 0);  // it closed itself on the request
}

TEST(RealStop, PoliteCloseWithoutWindowManager) { polite_close_ends_the_client(false); }

TEST(RealStop, PoliteCloseThroughWindowManager) { polite_close_ends_the_client(true); }

// A window's claim to belong to a process counts only for this host and
// that very process.
TEST(RealStop, PoliteCloseOnlyForWindowsOfThisHostAndProcess) {
  XDisplay display(false);
  ASSERT_TRUE(display.ready());
  TempDir t;
  auto elsewhere = start_client(t / "a/claude", {"--machine", "elsewhere.example"});
  auto other_pid = start_client(t / "b/claude", {"--pid", "1"});
  auto plain = start_client(t / "c/claude");
  ASSERT_TRUE(elsewhere.process.child && other_pid.process.child && plain.process.child);
  EXPECT_FALSE(request_window_close(elsewhere.process.pid()));
  EXPECT_FALSE(request_window_close(other_pid.process.pid()));
  EXPECT_TRUE(request_window_close(plain.process.pid()));
  EXPECT_EQ(plain.process.child->wait_for(std::chrono::seconds(5)).exit_code, 0);
  for (auto* c : {&elsewhere, &other_pid})
    EXPECT_EQ(c->process.child->wait_for(std::chrono::milliseconds(300)).kind, WaitOutcome::Kind::Running);
}

// A tool in a terminal owns no window: the polite stop asks it to end as
// its terminal would, on a display as without one.
TEST(RealStop, WindowlessProcessEndsOnThePoliteStop) {
  XDisplay display(false);
  ASSERT_TRUE(display.ready());
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  auto approved = listing_of_only("claude", {fake.pid()});
  ASSERT_TRUE(approved);
  auto start = Clock::now();
  auto r = stop_running_processes("claude", *approved, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(fake.child->wait_for(std::chrono::seconds(1)).exit_code, 128 + SIGTERM);
}

// Asked is not ended: a process that ignores the request is still listed
// when the watch ends, without an error, and the page offers the forced stop.
TEST(RealStop, WindowlessProcessThatIgnoresTheRequestStaysListed) {
  TempDir t;
  copy_program("/bin/sleep", t / "bin/claude");
  auto fake = start_fake("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 300", (t / "bin/claude").string()});
  auto approved = listing_of_only("claude", {fake.pid()});
  ASSERT_TRUE(approved);
  auto start = Clock::now();
  auto r = stop_running_processes("claude", *approved, false);
  auto took = Clock::now() - start;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (StopResult{*approved, {}, false}));
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(7));
  EXPECT_EQ(fake.child->wait_for(std::chrono::milliseconds(100)).kind, WaitOutcome::Kind::Running);
}

// The command as the page sends it, for a copy of sleep named like the tool
// in a PID namespace of its own (where it sees no other tool process) and
// with no display: the polite stop ends it well within the watch.
TEST(RealStop, ThroughInvokeWindowlessToolInItsOwnPidNamespaceEndsPolitely) {
  TempDir t;
  copy_program("/bin/sleep", t / "bin/claude");
  const char* script = R"SH(
"$1" 300 &
sleeper=$!
for i in $(seq 200); do
  listed=$("$2" inspect_running_processes '{"tool":"claude"}')
  case $listed in *'"pid":'*) break ;; esac
  sleep 0.05
done
echo "$listed"
"$2" stop_running_processes "{\"tool\":\"claude\",\"approved\":$listed,\"force\":false}"
wait $sleeper
echo "exit $?"
)SH";
  auto out = create_unnamed_temp_file();
  ASSERT_TRUE(out) << out.error();
  std::string invoke = build_dir() + "/tessary-invoke";
  std::vector<std::string> args{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "unshare", "--pid", "--fork", "--mount-proc"};
  if (geteuid() != 0) args.push_back("--map-root-user");  // a user namespace lets anyone make one
  for (std::string arg : {std::string("/bin/sh"), std::string("-c"), std::string(script), std::string("sh"),
                          (t / "bin/claude").string(), invoke})
    args.push_back(std::move(arg));
  auto child = start_process(
      {"/usr/bin/env", std::move(args), StdioTarget::null(), StdioTarget::file(out->get()), StdioTarget::null()});
  ASSERT_TRUE(child) << child.error();
  auto outcome = child->wait_for(std::chrono::seconds(20));
  ASSERT_EQ(outcome.kind, WaitOutcome::Kind::Finished);
  EXPECT_EQ(outcome.exit_code, 0);
  auto text = read_from_start(out->get(), 65536);
  ASSERT_TRUE(text) << text.error();
  std::istringstream lines(*text);
  std::string listed, stopped, ended;
  std::getline(lines, listed);
  std::getline(lines, stopped);
  std::getline(lines, ended);
  EXPECT_NE(listed.find("\"pid\":2,"), std::string::npos) << listed;  // the namespace's own numbers
  EXPECT_EQ(stopped, R"({"remaining":[],"errors":[],"changed":false})");
  EXPECT_EQ(ended, "exit " + std::to_string(128 + SIGTERM));
}

TEST(RealStop, NoDisplayMeansNoCloseRequest) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  unsetenv("DISPLAY");
  EXPECT_FALSE(request_window_close(fake.pid()));
  setenv("DISPLAY", ":98765", 1);  // no such server
  EXPECT_FALSE(request_window_close(fake.pid()));
  unsetenv("DISPLAY");
}

TEST(RealStop, ThroughInvokeListThenForce) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  ASSERT_TRUE(listing_of_only("claude", {fake.pid()}));
  auto listed = run_invoke({"inspect_running_processes", R"({"tool":"claude"})"});
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  EXPECT_NE(listed.out.find("\"pid\":" + std::to_string(fake.pid()) + ","), std::string::npos) << listed.out;
  auto stopped = run_invoke(
      {"stop_running_processes", R"({"tool":"claude","approved":)" + listed.out + R"(,"force":true})"});
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_EQ(stopped.out, R"({"remaining":[],"errors":[],"changed":false})");
  EXPECT_EQ(fake.child->wait_for(std::chrono::seconds(1)).exit_code, 128 + SIGKILL);
}

TEST(RealStop, ThroughInvokeUnapprovedProcessIsNotTouched) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  auto listed = listing_of_only("claude", {fake.pid()});
  ASSERT_TRUE(listed);
  auto stopped = run_invoke({"stop_running_processes", R"({"tool":"claude","approved":[],"force":true})"});
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_EQ(stopped.out, serialize_stop_result({*listed, {}, true}));
  EXPECT_EQ(fake.child->wait_for(std::chrono::milliseconds(200)).kind, WaitOutcome::Kind::Running);
}

}  // namespace
}  // namespace tessary
