// connect_mcp against fake claude and codex scripts that log their arguments.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "mcp/connect.hpp"
#include "mcp_fixture.hpp"
#include "support/call.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::file_content;
using testing::write_file;

constexpr const char* kUrl = "https://mcp.example.com/mcp";
constexpr const char* kOld = "https://old.example.com/mcp/";
// runs() gives one string per client run, with each argument in brackets; these are those strings.
// Claude adds with http transport and user scope, and the re-add puts kOld back as stored,
// trailing slash included.
const std::string kClaudeAdd = "[mcp][add][--transport][http][--scope][user][tessary][https://mcp.example.com/mcp]";
const std::string kClaudeReAdd = "[mcp][add][--transport][http][--scope][user][tessary][https://old.example.com/mcp/]";
const std::string kClaudeRemove = "[mcp][remove][--scope][user][tessary]";
// Codex has no remove string: its replace is a single add.
const std::string kCodexAdd = "[mcp][add][tessary][--url][https://mcp.example.com/mcp]";

// McpUser supplies the temporary folder, the fake clients, the run log and the paths of the
// clients' and the app's files; these helpers only write entries and read back the saved settings.
class McpConnect : public testing::McpUser {
 protected:
  // Calls connect_mcp directly rather than through the dispatcher; the time-out tests lower
  // `timeout` to 1.
  Result<McpConnectResult> connect(const std::string& client, const std::string& endpoint, bool replace,
                                   bool english = true, uint64_t timeout = 30) {
    return connect_mcp({client, endpoint, replace}, english, timeout);
  }
  void claude_entry(const std::string& url) {
    write_file(claude_json(), R"({"mcpServers":{"tessary":{"type":"http","url":")" + url + R"("}}})");
  }
  void codex_entry(const std::string& url) {
    write_file(codex_toml(), "[mcp_servers.tessary]\nurl = \"" + url + "\"\n");
  }
  // A missing settings file reads as JSON null, so checks on it fail rather than the parse
  // throwing.
  nlohmann::json saved() const { return nlohmann::json::parse(file_content(settings()).value_or("null")); }
};

TEST_F(McpConnect, AddsWhenAbsentAndRemembersTheValues) {
  fake_client("claude");
  // The settings already hold a gateway setup, whose fields must survive beside the new MCP
  // values.
  write_file(settings(), R"({"tool":"codex","endpoint":"https://gw.example.com","model":"m","models":{},)"
                         R"("requiresOpenaiAuth":false,"mcpTool":"","mcpEndpoint":""})");
  // The endpoint is given bare, with blanks around it and a trailing slash, and comes back as
  // https with "/mcp" and no trailing slash.
  auto a = call_command(
      "connect_mcp",
      R"({"input":{"client":"claude","endpoint":" mcp.example.com/ ","replaceExisting":true},"locale":"en"})");
  ASSERT_TRUE(a.resolved) << a.payload;
  EXPECT_EQ(a.payload,
            R"({"client":"claude","url":"https://mcp.example.com/mcp","scope":"user","status":"added","notes":[]})");
  EXPECT_EQ(runs(), std::vector<std::string>{kClaudeAdd});
  auto s = saved();
  EXPECT_EQ(s["mcpTool"], "claude");
  EXPECT_EQ(s["mcpEndpoint"], kUrl);
  EXPECT_EQ(s["tool"], "codex");
  EXPECT_EQ(s["endpoint"], "https://gw.example.com");
  EXPECT_EQ(s["requiresOpenaiAuth"], false);
}

TEST_F(McpConnect, ArrayInputAndCodexAnswer) {
  fake_client("codex");
  // The input may be an array of client, endpoint and replace. An explicit http scheme and port
  // are kept and only the trailing slash is dropped; Codex reports its scope as global.
  auto a = call_command("connect_mcp", R"({"input":["codex","http://mcp.example.com:8080/mcp/",false],"locale":"ko"})");
  ASSERT_TRUE(a.resolved) << a.payload;
  EXPECT_EQ(
      a.payload,
      R"({"client":"codex","url":"http://mcp.example.com:8080/mcp","scope":"global","status":"added","notes":[]})");
  EXPECT_EQ(runs(), std::vector<std::string>{"[mcp][add][tessary][--url][http://mcp.example.com:8080/mcp]"});
}

TEST_F(McpConnect, DecisionByTheExistingEntry) {
  struct Case {
    const char* name;
    const char* client;
    const char* stored;  // null: no file
    bool replace;
    const char* status;  // null: refused with `error`
    const char* error;
    std::vector<std::string> runs;
  };
  // Addresses are compared after normalising: scheme and host case, the default port 443 and a
  // trailing slash do not count, so those cases run nothing and report alreadyConfigured even when
  // replace is asked. A different address needs replace; Claude then removes before adding, while
  // Codex only adds.
  const char* confirm = "Confirmation is required to replace the existing tessary MCP connection.";
  // clang-format off
  const Case cases[] = {
      {"claude absent, replace asked", "claude", nullptr, true, "added", nullptr, {kClaudeAdd}},
      {"claude same written otherwise", "claude", "HTTPS://MCP.EXAMPLE.COM:443/mcp/", false, "alreadyConfigured",
       nullptr, {}},
      {"claude different, not confirmed", "claude", kOld, false, nullptr, confirm, {}},
      {"claude different, confirmed", "claude", kOld, true, "replaced", nullptr, {kClaudeRemove, kClaudeAdd}},
      {"codex same with a slash", "codex", "https://mcp.example.com/mcp/", false, "alreadyConfigured", nullptr, {}},
      {"codex same in capitals", "codex", "https://MCP.example.com/mcp", true, "alreadyConfigured", nullptr, {}},
      {"codex different, not confirmed", "codex", kOld, false, nullptr, confirm, {}},
      {"codex different, confirmed", "codex", kOld, true, "replaced", nullptr, {kCodexAdd}},
      {"codex absent", "codex", nullptr, false, "added", nullptr, {kCodexAdd}},
  };
  // clang-format on
  fake_client("claude");
  fake_client("codex");
  // Every file is removed first, so each case sees only its own stored entry and log.
  for (const auto& c : cases) {
    fs::remove(log());
    fs::remove(claude_json());
    fs::remove(codex_toml());
    fs::remove(settings());
    bool codex = std::string(c.client) == "codex";
    if (c.stored) codex ? codex_entry(c.stored) : claude_entry(c.stored);
    auto r = connect(c.client, "mcp.example.com", c.replace);
    if (c.status) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(r->status, c.status) << c.name;
      EXPECT_EQ(r->url, kUrl) << c.name;
      EXPECT_TRUE(r->notes.empty()) << c.name;
      EXPECT_EQ(saved()["mcpEndpoint"], kUrl) << c.name;
      EXPECT_EQ(saved()["mcpTool"], c.client) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
      // A refusal saves nothing: the settings file, removed above, must still be absent.
      EXPECT_FALSE(fs::exists(settings())) << c.name;
    }
    EXPECT_EQ(runs(), c.runs) << c.name;
  }
}

TEST_F(McpConnect, RefusalsBeforeAnyRun) {
  fake_client("claude");
  // The stored Claude entry is of type sse, not the http form the helpers write, so it cannot be
  // read as a known entry.
  write_file(claude_json(), R"({"mcpServers":{"tessary":{"type":"sse","url":"https://x/mcp"}}})");
  struct Case {
    const char* client;
    const char* endpoint;
    bool english;
    const char* error;
  };
  // Plain-text errors follow the locale, while the MCP_ codes are the same in both. Codex counts
  // as not installed because only the fake claude exists yet, and a query mark is refused even
  // with nothing after it.
  const Case cases[] = {
      {"claude", "mcp.example.com", true,
       "The existing tessary MCP configuration has an unsupported format and was not replaced."},
      {"claude", "mcp.example.com", false, "기존 tessary MCP 설정 형식을 확인할 수 없어 자동으로 교체하지 않았습니다."},
      {"codex", "mcp.example.com", true, "The selected MCP client is not installed."},
      {"codex", "mcp.example.com", false, "선택한 MCP 클라이언트가 설치되어 있지 않습니다."},
      {"codex", "mcp.example.com/mcp?", true, "MCP_URL_QUERY_NOT_ALLOWED"},
      {"opencode", "", true, "MCP_UNSUPPORTED_CLIENT"},
      {"claude", "", false, "MCP_ENDPOINT_REQUIRED"},
  };
  for (const auto& c : cases) {
    auto r = connect(c.client, c.endpoint, true, c.english);
    ASSERT_FALSE(r.ok()) << c.client << " " << c.endpoint;
    EXPECT_EQ(r.error(), c.error) << c.client << " " << c.endpoint;
  }
  // Not installed comes before the file is read.
  write_file(codex_toml(), "[x\n");
  EXPECT_EQ(connect("codex", "mcp.example.com", true).error(), "The selected MCP client is not installed.");
  fake_client("codex");
  // Once codex is installed, the broken TOML written above is reported as a parse failure.
  EXPECT_EQ(connect("codex", "mcp.example.com", true).error(), "MCP_CONFIG_PARSE_FAILED");
  // None of the refusals ran a client.
  EXPECT_TRUE(runs().empty());
}

// The fake claude fails the runs whose arguments match `failing` (a shell pattern).
std::string fail_when(const std::string& failing) { return "case \"$*\" in " + failing + ") exit 3;; esac\nexit 0"; }

TEST_F(McpConnect, FailedRunsAndTheClaudeRestore) {
  struct Case {
    const char* name;
    std::string body;
    bool replace_old;  // an old entry to replace, else none
    const char* error;
    std::vector<std::string> runs;
  };
  // Runs stop at the first failure. A failed remove leaves no add, while a failed add after a
  // remove leads to a re-add of the old address, whose own failure gives the combined message.
  // Nothing is saved in any case.
  const Case cases[] = {
      {"add fails", "exit 1", false, "Could not complete the MCP registration command.", {kClaudeAdd}},
      {"remove fails",
       fail_when("*remove*"),
       true,
       "Could not remove the existing Claude MCP connection.",
       {kClaudeRemove}},
      {"add fails, old one back",
       fail_when("*mcp.example.com*"),
       true,
       "The new MCP connection failed, so the previous Claude connection was restored.",
       {kClaudeRemove, kClaudeAdd, kClaudeReAdd}},
      {"add and re-add fail",
       fail_when("*add*"),
       true,
       "Both the new MCP connection and restoration of the previous Claude connection failed. Check the Claude MCP "
       "settings manually.",
       {kClaudeRemove, kClaudeAdd, kClaudeReAdd}},
  };
  for (const auto& c : cases) {
    fs::remove(log());
    fs::remove(claude_json());
    if (c.replace_old) claude_entry(kOld);
    // The script is written again for each case, with that case's body.
    fake_client("claude", c.body);
    auto r = connect("claude", kUrl, true);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(runs(), c.runs) << c.name;
    EXPECT_FALSE(fs::exists(settings())) << c.name;
  }
}

TEST_F(McpConnect, StoredAddressThatReadsAsAnOptionIsNotPutBack) {
  fake_client("claude", fail_when("*mcp.example.com*"));
  // The stored address begins with "--", so passing it back could read as an option. The re-add is
  // skipped, and the restore counts as failed.
  claude_entry("--scope=project");
  auto r = connect("claude", kUrl, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Both the new MCP connection and restoration of the previous Claude connection failed. Check the Claude "
            "MCP settings manually.");
  EXPECT_EQ(runs(), (std::vector<std::string>{kClaudeRemove, kClaudeAdd}));
}

// A process counts as gone when its stat file cannot be read, or when its state, two characters
// past the last ")" (the command name may itself hold one), is Z, a zombie not yet reaped.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST_F(McpConnect, TimeOutStopsTheWholeTree) {
  // A launcher whose real tool runs as a grandchild, as npm's do.
  fake_client("codex", "sleep 60 &\necho $! > '" + (dir_ / "grandchild").string() + "'\nwait");
  auto start = std::chrono::steady_clock::now();
  // Codex with a 1-second limit; the script writes out the pid of a background sleep, then waits
  // on it.
  auto r = connect("codex", kUrl, false, true, 1);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The MCP connection timed out. Complete browser authentication and try again.");
  // Well under the sleep's 60 seconds, so the run was ended rather than waited out.
  EXPECT_LT(took, std::chrono::seconds(20));
  auto pid = std::stoi(file_content(dir_ / "grandchild").value_or("0"));
  ASSERT_GT(pid, 0);
  bool gone = false;
  // Polls up to 200 times at 10 ms, about two seconds, for the grandchild to go.
  for (int i = 0; i < 200 && !(gone = process_gone(pid)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone) << "the grandchild " << pid << " still runs";
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(McpConnect, TimedOutAddAfterARemoveRestoresThePrevious) {
  // Only the add of the new address hangs; the remove and the re-add of kOld exit 0 at once.
  fake_client("claude", "case \"$*\" in *mcp.example.com*) sleep 60;; esac\nexit 0");
  claude_entry(kOld);
  auto r = connect("claude", kUrl, true, false, 1);
  ASSERT_FALSE(r.ok());
  // A time-out after a remove still restores the old entry, and the message follows the Korean
  // locale.
  EXPECT_EQ(r.error(), "새 MCP 연결에 실패해 기존 Claude 연결을 복원했습니다.");
  EXPECT_EQ(runs(), (std::vector<std::string>{kClaudeRemove, kClaudeAdd, kClaudeReAdd}));
}

TEST_F(McpConnect, RunCodes) {
  testing::write_script(bin() / "exit7", "exit 7");
  testing::write_script(bin() / "slow", "sleep 60");
  testing::write_script(bin() / "noisy", "cat; echo out; echo err >&2");
  // The script reads standard input and writes to both streams, yet the run must still end ok; any
  // zero exit is ok.
  EXPECT_TRUE(run_mcp_command((bin() / "noisy").string(), {}, 30).ok());
  auto exit7 = run_mcp_command((bin() / "exit7").string(), {}, 30);
  EXPECT_EQ(exit7.error(), "MCP_COMMAND_FAILED");
  EXPECT_EQ(exit7.kind<McpCommandFailure>(), McpCommandFailure::failed);
  auto slow = run_mcp_command((bin() / "slow").string(), {}, 1);
  EXPECT_EQ(slow.error(), "MCP_COMMAND_TIMEOUT");
  EXPECT_EQ(slow.kind<McpCommandFailure>(), McpCommandFailure::timeout);
  auto missing = run_mcp_command((bin() / "missing").string(), {}, 30);
  ASSERT_FALSE(missing.ok());
  // The start failure's text begins with its code and a colon; the detail after it is not checked.
  EXPECT_EQ(missing.error().rfind("MCP_COMMAND_START_FAILED:", 0), 0u) << missing.error();
  EXPECT_EQ(missing.kind<McpCommandFailure>(), McpCommandFailure::start_failed);
}

TEST_F(McpConnect, UnsavedValuesAreANoteOnly) {
  fake_client("codex");
  // A file where the settings folder should be: neither load nor save can work.
  write_file(dir_ / "config", "not a folder");
  for (bool english : {true, false}) {
    auto r = connect("codex", kUrl, false, english);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, "added");
    // The connection still counts as added; the failed save only adds one note in the chosen
    // language.
    EXPECT_EQ(r->notes, std::vector<std::string>{
                            english ? "The MCP connection was completed, but the entered values could not be saved."
                                    : "MCP 연결은 완료했지만 입력값을 저장하지 못했습니다."});
  }
}

TEST_F(McpConnect, UnreadableSettingsAreNotOverwritten) {
  fake_client("codex");
  // The settings hold a byte that is not valid UTF-8. The connect succeeds with a single note and
  // leaves the file exactly as it was.
  write_file(settings(), "{\"tool\":\"\xff\"}");
  auto r = connect("codex", kUrl, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->notes.size(), 1u);
  EXPECT_EQ(file_content(settings()), "{\"tool\":\"\xff\"}");
}

}  // namespace
}  // namespace tessary
