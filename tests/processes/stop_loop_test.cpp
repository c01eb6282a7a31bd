// The stop's decisions against scripted snapshots and a fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "processes/stop.hpp"

namespace tessary {
namespace {

using Snapshot = Result<std::vector<RunningProcess>>;
using std::chrono::milliseconds;

// Fields in order: program, name, pid, startedAt, executable, isApp. kNew shares kA's program,
// name and executable but has another pid and start time, so it never matches an approval of kA.
const RunningProcess kA{"claude", "Claude Code", 5, 1700000000, "/home/u/.local/bin/claude", false};
const RunningProcess kB{"chatgpt", "ChatGPT", 9, 1700000100, "/opt/ChatGPT/chatgpt.exe", true};
const RunningProcess kNew{"claude", "Claude Code", 12, 1700000200, "/home/u/.local/bin/claude", false};

// Stands in for the system: inspect plays scripted listings, requests only log and answer, and
// time is a counter that only requests and sleeps advance, so the log shows the whole call order
// and the deadline arithmetic is exact.
class ScriptedEffects final : public StopEffects {
 public:
  // Each inspection takes the next snapshot; the last one repeats.
  explicit ScriptedEffects(std::vector<Snapshot> snapshots) : snapshots_(snapshots.begin(), snapshots.end()) {}

  Result<std::vector<RunningProcess>> inspect(std::string_view tool) override {
    log.push_back("inspect " + std::string(tool));
    Snapshot next = snapshots_.front();
    if (snapshots_.size() > 1) snapshots_.pop_front();
    return next;
  }
  bool request_close(const RunningProcess& p) override {
    log.push_back("close " + std::to_string(p.pid));
    // Each request costs request_cost of fake time and stamps last_request, which the deadline
    // test measures from; a pid in failing makes the request report failure.
    clock_ += request_cost;
    last_request = clock_;
    return !failing.count(p.pid);
  }
  bool force_stop(const RunningProcess& p) override {
    log.push_back("force " + std::to_string(p.pid));
    clock_ += request_cost;
    last_request = clock_;
    return !failing.count(p.pid);
  }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(clock_); }
  void sleep(milliseconds d) override {
    log.push_back("sleep " + std::to_string(d.count()));
    clock_ += d;
  }

  std::vector<std::string> log;
  std::set<uint32_t> failing;
  milliseconds request_cost{0};
  milliseconds last_request{0};
  milliseconds elapsed() const { return clock_; }

 private:
  std::deque<Snapshot> snapshots_;
  milliseconds clock_{0};
};

// Appends unit to head `times` times: a 5-entry head with a 2-entry unit and 34 times gives 73
// entries.
std::vector<std::string> repeat(std::vector<std::string> head, const std::vector<std::string>& unit, int times) {
  for (int i = 0; i < times; ++i) head.insert(head.end(), unit.begin(), unit.end());
  return head;
}

// If the first listing holds any process not exactly in the approval (same pid, start time and
// executable, letter case included), no request is made: the listing comes back as remaining with
// changed set, after a single inspection.
TEST(StopLoop, UnapprovedProcessStopsEverything) {
  const struct {
    const char* name;
    std::vector<RunningProcess> approved;
  } cases[] = {
      {"nothing approved", {}},
      {"other start time", {{"claude", "Claude Code", 5, 1700000001, "/home/u/.local/bin/claude", false}}},
      {"other path spelling", {{"claude", "Claude Code", 5, 1700000000, "/home/u/.local/bin/Claude", false}}},
      {"only one of two", {kA}},
  };
  for (const auto& c : cases) {
    ScriptedEffects fx({std::vector{kA, kB}});
    auto r = stop_processes("claude", c.approved, true, fx);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(*r, (StopResult{{kA, kB}, {}, true})) << c.name;
    EXPECT_EQ(fx.log, std::vector<std::string>{"inspect claude"}) << c.name;
  }
}

// An empty first listing leaves no turn to take; the second inspection is the wait's first look,
// which finds nothing and ends with changed false.
TEST(StopLoop, ApprovedProcessAlreadyEndedAnswersAtOnce) {
  ScriptedEffects fx({std::vector<RunningProcess>{}});
  auto r = stop_processes("claude", {kA}, false, fx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  EXPECT_EQ(serialize_stop_result(*r), R"({"remaining":[],"errors":[],"changed":false})");
  EXPECT_EQ(fx.log, (std::vector<std::string>{"inspect claude", "inspect claude"}));
}

TEST(StopLoop, ForcedStopEndsAndWatchesUntilEmpty) {
  // Inspections in order: the approval check, the turn for pid 5, then the wait: still listed, one
  // 150 ms sleep, then empty.
  ScriptedEffects fx({std::vector{kA}, std::vector{kA}, std::vector{kA}, std::vector<RunningProcess>{}});
  auto r = stop_processes("claude", {kA}, true, fx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  EXPECT_EQ(fx.log, (std::vector<std::string>{"inspect claude", "inspect claude", "force 5", "inspect claude",
                                              "sleep 150", "inspect claude"}));
}

// Each failed request costs 700 ms, so last_request is 1400 ms; the wait then polls in 150 ms
// steps until 34 sleeps (5100 ms) have passed since then, since 33 give only 4950 ms. The failures
// become "name (PID n)" texts in pid order, even though kB is approved first. The approved pair
// still running is remaining, with changed false.
TEST(StopLoop, FailedRequestsGiveTextsInPidOrderAndTheDeadlineEndsTheWait) {
  for (bool force : {false, true}) {
    ScriptedEffects fx({std::vector{kA, kB}});
    fx.failing = {5, 9};
    fx.request_cost = milliseconds(700);
    auto r = stop_processes("codex", {kB, kA}, force, fx);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (StopResult{{kA, kB}, {"Claude Code (PID 5)", "ChatGPT (PID 9)"}, false}));
    // The 5 seconds count from the last request; never escalated to force.
    std::string verb = force ? "force " : "close ";
    auto expected = repeat({"inspect codex", "inspect codex", verb + "5", "inspect codex", verb + "9"},
                           {"inspect codex", "sleep 150"}, 34);
    expected.push_back("inspect codex");
    EXPECT_EQ(fx.log, expected);
    EXPECT_GE(fx.elapsed() - fx.last_request, kStopDeadline);
    EXPECT_LT(fx.elapsed() - fx.last_request, kStopDeadline + kStopPollInterval);
  }
}

// The wait's second look shows kNew beside kA, so the wait stops at once: kNew is neither asked
// nor forced, the failure gathered for pid 5 is kept, and changed is set.
TEST(StopLoop, NewProcessWhileWaitingEndsTheWaitUntouched) {
  ScriptedEffects fx({std::vector{kA}, std::vector{kA}, std::vector{kA}, std::vector{kA, kNew}});
  fx.failing = {5};
  auto r = stop_processes("claude", {kA}, false, fx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (StopResult{{kA, kNew}, {"Claude Code (PID 5)"}, true}));
  EXPECT_EQ(fx.log, (std::vector<std::string>{"inspect claude", "inspect claude", "close 5", "inspect claude",
                                              "sleep 150", "inspect claude"}));
}

// The listing taken before kB's turn shows kNew, so kB gets no request and that listing becomes
// remaining.
TEST(StopLoop, NewProcessBeforeATurnStopsTheRest) {
  ScriptedEffects fx({std::vector{kA, kB}, std::vector{kA, kB}, std::vector{kA, kB, kNew}});
  fx.failing = {5};
  auto r = stop_processes("claude", {kA, kB}, false, fx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (StopResult{{kA, kB, kNew}, {"Claude Code (PID 5)"}, true}));
  EXPECT_EQ(fx.log, (std::vector<std::string>{"inspect claude", "inspect claude", "close 5", "inspect claude"}));
}

// kA is gone from the listing taken at its turn, so it gets no request and no error, and kB still
// gets its own turn.
TEST(StopLoop, ProcessEndedBeforeItsTurnIsSkipped) {
  ScriptedEffects fx({std::vector{kA, kB}, std::vector{kB}, std::vector{kB}, std::vector<RunningProcess>{}});
  auto r = stop_processes("claude", {kA, kB}, false, fx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (StopResult{{}, {}, false}));
  EXPECT_EQ(fx.log, (std::vector<std::string>{"inspect claude", "inspect claude", "inspect claude", "close 9",
                                              "inspect claude"}));
}

// An inspection error at any stage ends the stop with that error alone, and the failures already
// gathered for pids 5 and 9 are not returned. In the waiting case, the fifth inspection is the
// wait's second look, after one sleep.
TEST(StopLoop, InspectionErrorEndsTheStopAndDropsGatheredErrors) {
  const struct {
    const char* name;
    std::vector<Snapshot> snapshots;
    size_t inspections;
  } cases[] = {
      {"first", {err("Unknown tool")}, 1},
      {"before a turn", {std::vector{kA, kB}, std::vector{kA, kB}, err("Cannot determine tool process owner")}, 3},
      {"while waiting",
       {std::vector{kA, kB}, std::vector{kA, kB}, std::vector{kA, kB}, std::vector{kA, kB},
        err("Cannot determine tool process owner")},
       5},
  };
  for (const auto& c : cases) {
    ScriptedEffects fx(c.snapshots);
    fx.failing = {5, 9};
    auto r = stop_processes("claude", {kA, kB}, false, fx);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.snapshots.back().error()) << c.name;
    EXPECT_EQ(static_cast<size_t>(std::count(fx.log.begin(), fx.log.end(), "inspect claude")), c.inspections) << c.name;
  }
}

// The JSON keeps the struct's field order, both for the result and for each process; pid and
// startedAt are bare numbers and isApp is a bare boolean.
TEST(StopResultJson, KeysInOrder) {
  StopResult r{{kB}, {"ChatGPT (PID 9)"}, true};
  EXPECT_EQ(serialize_stop_result(r),
            R"j({"remaining":[{"program":"chatgpt","name":"ChatGPT","pid":9,"startedAt":1700000100,)j"
            R"j("executable":"/opt/ChatGPT/chatgpt.exe","isApp":true}],"errors":["ChatGPT (PID 9)"],"changed":true})j");
}

}  // namespace
}  // namespace tessary
