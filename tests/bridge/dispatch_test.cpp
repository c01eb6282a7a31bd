/*
 * Checks the command dispatcher as the caller sees it. Unknown names and undecodable arguments are
 * rejected with exact texts, the table has eleven entries, and every call is answered off the
 * calling thread. Rejections go through call_command, which reports whether the call resolved, its
 * payload and how many times it settled; each rejected call must settle exactly once. The
 * threading test instead builds a PageCall by hand and records which thread runs its responder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "support/call.hpp"

namespace tessary {
namespace {

using testing::call_command;

// One row: the command name as sent, its argument JSON, and the exact rejection payload expected.
struct DispatchCase {
  const char* command;
  const char* args;
  const char* rejection;
};

// Names compared exactly, and arguments decoded before any work, with the
// texts the page shows.
const DispatchCase kDispatchCases[] = {
    {"Detect_tools", "{}", "Command Detect_tools not found"},
    {"detect_tools ", "{}", "Command detect_tools  not found"},
    {"detect-tools", "{}", "Command detect-tools not found"},
    {"", "{}", "Command  not found"},
    {"restore_setup", R"({"tool":"claude"})",
     "invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale"},
    {"restore_setup", "{}",
     "invalid args `tool` for command `restore_setup`: command restore_setup missing required key tool"},
    {"restore_setup", "null",
     "invalid args `tool` for command `restore_setup`: command restore_setup missing required key tool"},
    {"restore_setup", R"({"tool":"claude","locale":null})",
     "invalid args `locale` for command `restore_setup`: invalid type: null, expected a string"},
    {"inspect_mcp_connection", R"({"client":5,"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: integer `5`, expected a string"},
    {"inspect_mcp_connection", R"({"client":-5,"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: integer `-5`, expected a string"},
    {"inspect_mcp_connection", R"({"client":true,"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: boolean `true`, expected a string"},
    {"inspect_mcp_connection", R"({"client":1.5,"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: floating point `1.5`, expected a string"},
    {"inspect_mcp_connection", R"({"client":[],"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: sequence, expected a string"},
    {"inspect_mcp_connection", R"({"client":{},"endpoint":"x"})",
     "invalid args `client` for command `inspect_mcp_connection`: invalid type: map, expected a string"},
    {"inspect_mcp_connection", R"({"client":"claude","endpoint":0.1})",
     "invalid args `endpoint` for command `inspect_mcp_connection`: invalid type: floating point `0.1`, expected a string"},
    {"verify_endpoint", R"({"endpoint":"http://x","locale":"en"})",
     "invalid args `apiKey` for command `verify_endpoint`: command verify_endpoint missing required key apiKey"},
    {"inspect_running_processes", "{}",
     "invalid args `tool` for command `inspect_running_processes`: command inspect_running_processes missing required key tool"},
    {"stop_running_processes", R"({"tool":"claude","approved":[["claude","Claude Code",1,2,"/x"]],"force":false})",
     "invalid args `approved` for command `stop_running_processes`: invalid length 5, expected struct RunningProcess with 6 elements"},
    {"stop_running_processes",
     R"({"tool":"claude","approved":[["claude","Claude Code",1,2,"/x",false,0]],"force":false})",
     "invalid args `approved` for command `stop_running_processes`: invalid length 7, expected fewer elements in array"},
    {"stop_running_processes", R"({"tool":"claude","approved":{},"force":false})",
     "invalid args `approved` for command `stop_running_processes`: invalid type: map, expected a sequence"},
    {"stop_running_processes", R"({"tool":"claude","approved":[],"force":"x"})",
     "invalid args `force` for command `stop_running_processes`: invalid type: string \"x\", expected a boolean"},
    {"stop_running_processes", R"({"tool":"Claude","approved":[],"force":true,"extra":1})", "Unknown tool"},
    {"stop_running_processes", R"({"tool":"Claude","approved":[["claude","Claude Code",1,2,"/x",false]],"force":true})",
     "Unknown tool"},
    {"stop_running_processes", R"({"tool":"claude","approved":[]})",
     "invalid args `force` for command `stop_running_processes`: command stop_running_processes missing required key force"},
    {"inspect_running_processes", R"({"tool":"Codex"})", "Unknown tool"},
    {"apply_setup", R"({"input":{"tool":"claude","tool":"codex"},"locale":"en"})",
     "invalid args `input` for command `apply_setup`: duplicate field `tool`"},
    {"apply_setup", R"({"input":5,"locale":"en"})",
     "invalid args `input` for command `apply_setup`: invalid type: integer `5`, expected struct SetupInput"},
    {"apply_setup", R"({"locale":5})",
     "invalid args `input` for command `apply_setup`: command apply_setup missing required key input"},
    {"apply_setup", R"({"input":["claude","e","k","m",true],"locale":5})",
     "invalid args `locale` for command `apply_setup`: invalid type: integer `5`, expected a string"},
    {"connect_mcp", R"({"input":{"client":"claude","endpoint":"x"},"locale":"en"})",
     "invalid args `input` for command `connect_mcp`: missing field `replaceExisting`"},
    {"connect_mcp", R"({"input":["claude","x"],"locale":"en"})",
     "invalid args `input` for command `connect_mcp`: invalid length 2, expected struct McpConnectInput with 3 elements"},
};

// Each row must reject rather than resolve. The rows fix the order in which arguments are decoded,
// and the first failure names its key: tool before locale for restore_setup, and input before
// locale for apply_setup. A null argument body counts as missing every key. A wrong-case tool name
// with otherwise valid arguments yields "Unknown tool" even when an extra key is present, so
// unknown keys are ignored.
TEST(Dispatch, NamesAndArgumentFailures) {
  for (const auto& c : kDispatchCases) {
    auto answer = call_command(c.command, c.args);
    EXPECT_FALSE(answer.resolved) << c.command << " " << c.args;
    EXPECT_EQ(answer.payload, c.rejection) << c.command << " " << c.args;
    // A count above one would mean a single call was answered more than once.
    EXPECT_EQ(answer.settles, 1) << c.command << " " << c.args;
  }
}

// Pins the table size, so adding or removing a command means changing this number.
TEST(Dispatch, TableHoldsElevenCommands) { EXPECT_EQ(command_table().size(), 11u); }

// The shell dispatches on the window's thread: no command may answer there,
// not even one that only reads a file or asks the credential store.
TEST(Dispatch, CallsAnswerFromATaskThread) {
  // Arguments each command refuses before any work, so nothing is touched.
  const std::pair<const char*, const char*> kCalls[] = {
      {"restore_setup", "{}"},
      {"inspect_mcp_connection", "{}"},
      {"verify_endpoint", "{}"},
      {"apply_setup", "{}"},
      {"connect_mcp", "{}"},
      {"inspect_running_processes", "{}"},
      {"stop_running_processes", "{}"},
  };
  // The flag and thread id are fresh each iteration, and the loop waits for the answer before they
  // go out of scope, because the responder captures them by reference.
  for (const auto& [command, args] : kCalls) {
    std::atomic<bool> answered{false};
    std::thread::id answered_on;
    PageCall call;
    call.command = command;
    // The arguments are held through a shared pointer to const, so whichever thread runs the
    // command can still read them after this function moves on.
    call.args = std::make_shared<const ArgValue>(parse_arg_json(args).value());
    // The thread id is written before the atomic flag is set, so once the polling loop sees the
    // flag true, answered_on already holds the answering thread.
    call.responder = std::make_shared<Responder>([&](bool, std::string) {
      answered_on = std::this_thread::get_id();
      answered = true;
    });
    // A true return only says the call was taken. The reply comes through the responder, and
    // dispatch_command must have moved the responder out of the call.
    ASSERT_TRUE(dispatch_command(call));
    EXPECT_EQ(call.responder, nullptr) << command;  // the task owns the call now
    // Polls in 1 ms steps, up to 2000 of them (about two seconds), so a command that never answers
    // fails the test instead of hanging it.
    for (int i = 0; i < 2000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(answered) << command;
    // This is the point of the test: the responder must not have run on the thread that called
    // dispatch_command.
    EXPECT_NE(answered_on, std::this_thread::get_id()) << command;
  }
}

}  // namespace
}  // namespace tessary
