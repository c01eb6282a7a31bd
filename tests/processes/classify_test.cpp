/*
 * Checks by tables how process paths and arguments are classified per tool, which version strings
 * count as Claude Code versions, and the display names. Synthetic snapshots are run through
 * select_tool_processes to check which entries are kept for the user, in pid order and without the
 * caller's own pid, and which entries turn the whole call into an error. RunningProcess JSON is
 * checked for field order, escaping and extreme numbers with a round trip through parse_arg_json
 * and decode_running_process. contains_process is shown to need all six fields equal.
 */
#include <gtest/gtest.h>

#include "core/args.hpp"
#include "processes/classify.hpp"
#include "processes/inspect.hpp"
#include "support/registered_tools.hpp"

namespace tessary {
namespace {

using Args = std::vector<std::string>;

// A ProcessMatch is a program name and whether it is a desktop app; std::nullopt means the path is
// not counted for that tool.
TEST(ClassifyProcess, Table) {
  const ProcessMatch claude{"claude", false}, codex{"codex", false}, opencode{"opencode", false};
  const ProcessMatch chatgpt_app{"chatgpt", true}, codex_app{"codex", true}, opencode_app{"opencode", true};
  // Windows separators are used here; further down, the same versioned names are also checked with
  // forward slashes.
  const std::string versions = "C:\\Users\\a\\.local\\share\\claude\\versions\\";
  const struct {
    std::string path;
    Args args;
    const char* tool;
    std::optional<ProcessMatch> match;
  } cases[] = {
      // The ChatGPT desktop app counts for every tool.
      {"C:\\Program Files\\ChatGPT\\ChatGPT.exe", {}, "claude", chatgpt_app},
      {"C:\\Program Files\\ChatGPT\\chatgpt.exe", {}, "codex", chatgpt_app},
      {"C:\\Program Files\\ChatGPT\\chatgpt.exe", {}, "opencode", chatgpt_app},
      {"/Applications/ChatGPT.app/Contents/MacOS/ChatGPT", {}, "claude", chatgpt_app},
      // Bundles of the Codex and OpenCode apps only for their own tool.
      {"/Applications/Codex.app/Contents/MacOS/Codex", {}, "codex", codex_app},
      {"/Applications/Codex.app/Contents/MacOS/Codex", {}, "claude", std::nullopt},
      {"/Applications/OpenCode.app/Contents/MacOS/OpenCode", {}, "opencode", opencode_app},
      {"/Applications/OpenCode.app/Contents/MacOS/OpenCode", {}, "codex", std::nullopt},
      // Codex desktop versus the command-line codex.
      {"C:\\Program Files\\WindowsApps\\OpenAI.Codex_1.0\\app\\Codex.exe", {}, "codex", codex_app},
      {"C:\\Users\\a\\AppData\\Local\\Codex\\app\\codex.exe", {}, "codex", codex_app},
      {"C:\\Users\\a\\AppData\\Roaming\\npm\\codex.exe", {}, "codex", codex},
      {"C:\\Program Files\\WindowsApps\\x\\codex.exe", {}, "claude", std::nullopt},
      // The tool's own executable, with or without ".exe".
      {"C:\\Users\\a\\.local\\bin\\CLAUDE.EXE", {}, "claude", claude},
      {"/home/a/.local/bin/claude", {}, "claude", claude},
      {"/home/a/.local/bin/claude", {}, "codex", std::nullopt},
      {"/home/a/.local/bin/claude-code", {}, "claude", std::nullopt},
      {"/home/a/.local/bin/claude.exe.old", {}, "claude", std::nullopt},
      {"/home/a/.opencode/bin/opencode", {}, "opencode", opencode},
      // The npm shapes on Linux: native binaries literally named *.exe, and the
      // Codex launcher's native child.
      {"/home/a/node_modules/@anthropic-ai/claude-code/bin/claude.exe", {"claude"}, "claude", claude},
      {"/home/a/node_modules/opencode-linux-x64/bin/opencode.exe", {}, "opencode", opencode},
      {"/home/a/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex", {}, "codex", codex},
      // Claude Code's versioned binaries.
      {versions + "2.1.3.exe", {}, "claude", claude},
      {"/home/a/.local/share/claude/versions/2.1.348", {}, "claude", claude},
      {versions + "2.1.3-beta.exe", {}, "claude", std::nullopt},
      {versions + "2.1.exe", {}, "claude", std::nullopt},
      {versions + "2.1.3.4.exe", {}, "claude", std::nullopt},
      {versions + "2..3.exe", {}, "claude", std::nullopt},
      {versions + "2.1.3.exe", {}, "codex", std::nullopt},
      {"C:\\elsewhere\\2.1.3.exe", {}, "claude", std::nullopt},
      // Script runtimes: the second argument names the tool's script.
      {"C:\\Program Files\\nodejs\\node.exe",
       {"node", "C:\\npm\\node_modules\\@Anthropic-AI\\Claude-Code\\CLI.js"},
       "claude",
       claude},
      {"C:\\Program Files\\nodejs\\node.exe",
       {"node", "/npm/node_modules/@anthropic-ai/claude-code/cli.js"},
       "claude",
       claude},
      {"C:\\Program Files\\nodejs\\node.exe", {"node"}, "claude", std::nullopt},
      {"C:\\Program Files\\nodejs\\node.exe", {}, "claude", std::nullopt},
      {"/usr/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js", "app-server"}, "codex", codex},
      {"/usr/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}, "claude", std::nullopt},
      {"/home/a/.bun/bin/bun", {"bun", "/x/node_modules/opencode-ai/bin/opencode"}, "opencode", opencode},
      {"/usr/bin/nodejs", {"node", "/x/@openai/codex/bin/codex.js"}, "codex", std::nullopt},
      {"/usr/bin/python3", {"python3", "/x/@openai/codex/bin/codex.js"}, "codex", std::nullopt},
      {"", {}, "claude", std::nullopt},
  };
  // Each failure names the path and the tool, because many rows share the same path.
  for (const auto& c : cases)
    EXPECT_EQ(classify_process(c.path, c.args, c.tool), c.match) << c.path << " under " << c.tool;
}

// A version part must be non-empty ASCII digits: ".1", "1." and "" have an empty part, "2.a.3" has
// a letter, and a non-ASCII digit also counts as a non-digit.
TEST(HasNonDigitPart, Table) {
  const struct {
    const char* text;
    bool non_digit;
  } cases[] = {{"2.1.3", false}, {"10", false}, {"2.1.3-beta", true}, {"2..3", true}, {".1", true},
               {"1.", true},     {"", true},    {"2.a.3", true},      {"٣.1.1", true}};
  for (const auto& c : cases) EXPECT_EQ(has_non_digit_part(c.text), c.non_digit) << c.text;
}

// Any name other than the three tools falls through to "ChatGPT".
TEST(DisplayName, ByProgram) {
  EXPECT_EQ(display_name("claude"), "Claude Code");
  EXPECT_EQ(display_name("codex"), "Codex");
  EXPECT_EQ(display_name("opencode"), "OpenCode");
  EXPECT_EQ(display_name("chatgpt"), "ChatGPT");
  EXPECT_EQ(display_name("other"), "ChatGPT");
}

// Builds an entry in the field order pid, image, executable, arguments, owner, start time; the
// start time is 1700000000 + pid, so pid 50 gets 1700000050 and each record can be traced back to
// its pid.
ProcessEntry entry(uint32_t pid, std::optional<std::string> exe, std::optional<std::string> owner,
                   std::string image = "x", Args args = {}) {
  return {pid, std::move(image), std::move(exe), std::move(args), std::move(owner), 1700000000 + pid};
}

// The pid given to select_tool_processes as its own process; its owner decides which user's
// processes are kept.
constexpr uint32_t kOwn = 100;

// The user is "1000", the owner of pid 100. Pid 100 matches but is the caller itself, 200 and 240
// belong to "1001", and 210 and 220 do not match, so 210's missing owner causes no error. That
// leaves 50, 230 and 300, in pid order.
TEST(SelectToolProcesses, ListsTheUsersOwnToolProcessesByPid) {
  std::vector<ProcessEntry> snapshot = {
      entry(300, "/Users/A/.local/bin/Claude", "1000"),
      entry(kOwn, "/opt/tessary/claude", "1000"),  // the system itself is never listed
      entry(50, "/opt/ChatGPT/chatgpt.exe", "1000"),
      entry(200, "/home/b/.local/bin/claude", "1001"),  // another user
      entry(210, "/usr/bin/bash", std::nullopt),        // no match: its owner does not matter
      entry(220, std::nullopt, "1000", "bash"),
      entry(230, "/usr/bin/node", "1000", "node", {"node", "/x/@anthropic-ai/claude-code/cli.js"}),
      entry(240, std::nullopt, "1001", "claude"),  // another user's, without a path
  };
  auto r = select_tool_processes("claude", snapshot, kOwn);
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<RunningProcess> expected = {
      {"chatgpt", "ChatGPT", 50, 1700000050, "/opt/ChatGPT/chatgpt.exe", true},
      {"claude", "Claude Code", 230, 1700000230, "/usr/bin/node", false},
      {"claude", "Claude Code", 300, 1700000300, "/Users/A/.local/bin/Claude", false},
  };
  EXPECT_EQ(*r, expected);

  // For codex only the ChatGPT app is left, since none of the other paths or scripts is a codex
  // one.
  auto codex = select_tool_processes("codex", snapshot, kOwn);
  ASSERT_TRUE(codex.ok());
  ASSERT_EQ(codex->size(), 1u);
  EXPECT_EQ(codex->front().program, "chatgpt");
}

// Tool names are case-sensitive. A missing own entry or owner fails the whole call, and so does a
// matching entry with no owner, even one matched only by its image name. A matching entry of the
// user with no path, or with a path that is not UTF-8, also fails, whereas another user's pathless
// entry (240 above) is simply skipped.
TEST(SelectToolProcesses, Errors) {
  const struct {
    const char* name;
    std::string tool;
    std::vector<ProcessEntry> snapshot;
    const char* error;
  } cases[] = {
      {"capital tool", "Codex", {entry(kOwn, "/x", "1")}, "Unknown tool"},
      {"empty tool", "", {entry(kOwn, "/x", "1")}, "Unknown tool"},
      {"own process missing", "claude", {entry(5, "/x", "1")}, "Cannot determine current process owner"},
      {"own owner missing", "claude", {entry(kOwn, "/x", std::nullopt)}, "Cannot determine current process owner"},
      {"tool without owner",
       "claude",
       {entry(kOwn, "/x", "1"), entry(5, "/bin/claude", std::nullopt)},
       "Cannot determine tool process owner"},
      {"pathless tool without owner",
       "claude",
       {entry(kOwn, "/x", "1"), entry(5, std::nullopt, std::nullopt, "claude")},
       "Cannot determine tool process owner"},
      {"pathless tool of the user",
       "claude",
       {entry(kOwn, "/x", "1"), entry(5, std::nullopt, "1", "claude.exe")},
       "Cannot inspect a running tool executable"},
      {"path not UTF-8",
       "claude",
       {entry(kOwn, "/x", "1"), entry(5, "/bin/\xff/claude", "1", "claude")},
       "Cannot inspect a running tool executable"},
  };
  for (const auto& c : cases) {
    auto r = select_tool_processes(c.tool, c.snapshot, kOwn);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // With no match the call succeeds with an empty list.
  auto empty = select_tool_processes("opencode", {entry(kOwn, "/x", "1")}, kOwn);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(RunningProcessJson, WritesSixFieldsInOrderAndReadsBack) {
  // The largest uint32 pid and uint64 start time check that the numbers pass through without loss;
  // the path has a non-ASCII letter, quotes and a backslash.
  RunningProcess p{"claude", "Claude Code", 4294967295u, 18446744073709551615ull, "/home/ä/\"x\"\\claude", false};
  std::string json = serialize_running_process(p);
  // Keys come in a fixed order; the quotes and the backslash are escaped and the non-ASCII letter
  // is written as it is.
  EXPECT_EQ(json, R"({"program":"claude","name":"Claude Code","pid":4294967295,"startedAt":18446744073709551615,)"
                  R"("executable":"/home/ä/\"x\"\\claude","isApp":false})");
  auto back = decode_running_process(parse_arg_json(json).value());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, p);
  // A list is the records joined by commas inside brackets, with no spaces, and "[]" when empty.
  EXPECT_EQ(serialize_running_processes({}), "[]");
  EXPECT_EQ(serialize_running_processes({p, p}), "[" + json + "," + json + "]");
}

// Each field is changed in turn, including only the case of the name or of the path, and each
// change must make the record absent from the list.
TEST(ContainsProcess, AllSixFieldsMustBeEqual) {
  RunningProcess p{"codex", "Codex", 42, 1700000000, "/usr/bin/codex", false};
  std::vector<RunningProcess> list = {p};
  EXPECT_TRUE(contains_process(p, list));
  auto differs = [&](auto change) {
    RunningProcess q = p;
    change(q);
    return !contains_process(q, list);
  };
  EXPECT_TRUE(differs([](RunningProcess& q) { q.program = "chatgpt"; }));
  EXPECT_TRUE(differs([](RunningProcess& q) { q.name = "codex"; }));
  EXPECT_TRUE(differs([](RunningProcess& q) { q.pid = 43; }));
  EXPECT_TRUE(differs([](RunningProcess& q) { q.startedAt = 1700000001; }));
  EXPECT_TRUE(differs([](RunningProcess& q) { q.executable = "/usr/bin/Codex"; }));
  EXPECT_TRUE(differs([](RunningProcess& q) { q.isApp = true; }));
  EXPECT_FALSE(contains_process(p, {}));
}

}  // namespace
}  // namespace tessary
