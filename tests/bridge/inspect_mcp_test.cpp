// inspect_mcp_connection on real files in a temporary home.
#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>

#include "mcp/connect.hpp"
#include "mcp/connection_state.hpp"
#include "mcp_fixture.hpp"
#include "support/call.hpp"
#include "support/child.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::write_file;

// Drives inspect_mcp_connection through the command layer inside the temporary user that McpUser
// sets up, so every call reads files under that fixture's home and searches its PATH.
class McpInspect : public testing::McpUser {
 protected:
  // Builds the arguments with nlohmann::json so both strings are escaped properly, then returns
  // the raw answer with its resolved flag and payload.
  testing::Answer inspect(const std::string& client, const std::string& endpoint) {
    nlohmann::json args = {{"client", client}, {"endpoint", endpoint}};
    return call_command("inspect_mcp_connection", args.dump());
  }
};

// Builds the exact JSON text a successful inspection resolves with. ordered_json keeps insertion
// order, so the key order here must match the command's output byte for byte. Every call in this
// file inspects mcp.example.com, so normalizedUrl is fixed. scope is global for codex and user
// otherwise, and a null existing becomes JSON null.
std::string answer(const std::string& client, bool installed, const char* existing, const char* state) {
  nlohmann::ordered_json a = {
      {"client", client},       {"normalizedUrl", "https://mcp.example.com/mcp"},
      {"installed", installed}, {"existingUrl", existing ? nlohmann::ordered_json(existing) : nullptr},
      {"state", state},         {"scope", client == "codex" ? "global" : "user"}};
  return a.dump();
}

// One file content and the inspection result it must produce.
struct FileCase {
  const char* name;
  const char* content;
  const char* existing;  // null: no existingUrl
  const char* state;
};

// Cases for the JSON file. Anything that is not an object at the expected level counts as absent,
// as do entries under projects. An entry that exists but lacks type http in lowercase and a string
// url is unsupported. Addresses are compared after normalising: scheme and host case, port 443 and
// a trailing slash are ignored, and a bare host counts as the /mcp path. A query string makes the
// address different. existingUrl always echoes the stored text unchanged.
const FileCase kClaudeFiles[] = {
    {"no server map", R"({"numStartups":3})", nullptr, "absent"},
    {"root not an object", R"([1,2])", nullptr, "absent"},
    {"server map not an object", R"({"mcpServers":[]})", nullptr, "absent"},
    {"no tessary entry", R"({"mcpServers":{"other":{"type":"http","url":"https://x/mcp"}}})", nullptr, "absent"},
    {"same address", R"({"mcpServers":{"tessary":{"type":"http","url":"https://mcp.example.com/mcp"}}})",
     "https://mcp.example.com/mcp", "same"},
    {"same address written otherwise",
     R"({"mcpServers":{"tessary":{"type":"http","url":"HTTPS://MCP.example.com:443/mcp/"}}})",
     "HTTPS://MCP.example.com:443/mcp/", "same"},
    {"bare host with a slash", R"({"mcpServers":{"tessary":{"type":"http","url":"https://mcp.example.com/"}}})",
     "https://mcp.example.com/", "same"},
    {"other address", R"({"mcpServers":{"tessary":{"type":"http","url":"https://old.example.com/mcp"}}})",
     "https://old.example.com/mcp", "different"},
    {"stored address with a query",
     R"({"mcpServers":{"tessary":{"type":"http","url":"https://mcp.example.com/mcp?x=1"}}})",
     "https://mcp.example.com/mcp?x=1", "different"},
    {"type sse", R"({"mcpServers":{"tessary":{"type":"sse","url":"https://mcp.example.com/mcp"}}})", nullptr,
     "unsupported"},
    {"type in capitals", R"({"mcpServers":{"tessary":{"type":"HTTP","url":"https://mcp.example.com/mcp"}}})", nullptr,
     "unsupported"},
    {"no type", R"({"mcpServers":{"tessary":{"url":"https://mcp.example.com/mcp"}}})", nullptr, "unsupported"},
    {"url not a string", R"({"mcpServers":{"tessary":{"type":"http","url":5}}})", nullptr, "unsupported"},
    {"stdio entry", R"({"mcpServers":{"tessary":{"type":"stdio","command":"npx","args":[]}}})", nullptr, "unsupported"},
    {"entry not an object", R"({"mcpServers":{"tessary":"https://mcp.example.com/mcp"}})", nullptr, "unsupported"},
    {"project entries are not user scope",
     R"({"projects":{"/w":{"mcpServers":{"tessary":{"type":"http","url":"https://x/mcp"}}}}})", nullptr, "absent"},
    {"byte order mark",
     "\xEF\xBB\xBF{\"mcpServers\":{\"tessary\":{\"type\":\"http\",\"url\":\"https://mcp.example.com/mcp\"}}}",
     "https://mcp.example.com/mcp", "same"},
};

// Cases for the TOML file. The entry may be written as a table header, as dotted keys or as an
// inline table, including a multi-line one, and comments are skipped; only url is read. An array
// of tables, or a non-table value under mcp_servers, counts as absent. A tessary entry without a
// string url, such as a command entry, is unsupported, and an empty file is simply absent.
const FileCase kCodexFiles[] = {
    {"empty file", "", nullptr, "absent"},
    {"no server table", "model = \"gpt\"\n", nullptr, "absent"},
    {"server key not a table", "mcp_servers = \"x\"\n", nullptr, "absent"},
    {"servers as an array of tables", "[[mcp_servers]]\nurl = \"https://mcp.example.com/mcp\"\n", nullptr, "absent"},
    {"no tessary entry", "[mcp_servers.other]\nurl = \"https://mcp.example.com/mcp\"\n", nullptr, "absent"},
    {"same address", "[mcp_servers.tessary]\nurl = \"https://mcp.example.com/mcp\"\n", "https://mcp.example.com/mcp",
     "same"},
    {"same with a slash and capitals", "[mcp_servers.tessary]\nurl = \"https://MCP.EXAMPLE.COM/mcp/\"\n",
     "https://MCP.EXAMPLE.COM/mcp/", "same"},
    {"inline table with comments",
     "# mine\nmcp_servers = { tessary = { url = \"https://old.example.com/mcp\" } } # x\n",
     "https://old.example.com/mcp", "different"},
    {"dotted keys", "mcp_servers.tessary.url = \"https://mcp.example.com/mcp\"\n", "https://mcp.example.com/mcp",
     "same"},
    {"other keys are not looked at",
     "[mcp_servers.tessary]\nurl = \"https://mcp.example.com/mcp\"\nenabled = false\nbearer_token_env_var = \"T\"\n",
     "https://mcp.example.com/mcp", "same"},
    {"stdio entry", "[mcp_servers.tessary]\ncommand = \"npx\"\nargs = [\"srv\"]\n", nullptr, "unsupported"},
    {"url not a string", "[mcp_servers.tessary]\nurl = 5\n", nullptr, "unsupported"},
    {"entry not a table", "[mcp_servers]\ntessary = \"https://mcp.example.com/mcp\"\n", nullptr, "unsupported"},
    {"multi-line inline table (TOML 1.1)",
     "mcp_servers = {\n  tessary = { url = \"https://mcp.example.com/mcp\" },\n}\n", "https://mcp.example.com/mcp",
     "same"},
    {"byte order mark", "\xEF\xBB\xBF[mcp_servers.tessary]\nurl = \"https://mcp.example.com/mcp\"\n",
     "https://mcp.example.com/mcp", "same"},
};

TEST_F(McpInspect, ClaudeFileStates) {
  for (const auto& c : kClaudeFiles) {
    write_file(claude_json(), c.content);
    auto a = inspect("claude", " mcp.example.com ");
    ASSERT_TRUE(a.resolved) << c.name << ": " << a.payload;
    EXPECT_EQ(a.payload, answer("claude", false, c.existing, c.state)) << c.name;
  }
}

TEST_F(McpInspect, CodexFileStates) {
  for (const auto& c : kCodexFiles) {
    write_file(codex_toml(), c.content);
    // This endpoint carries a trailing slash, which normalisation drops.
    auto a = inspect("codex", "https://mcp.example.com/mcp/");
    ASSERT_TRUE(a.resolved) << c.name << ": " << a.payload;
    EXPECT_EQ(a.payload, answer("codex", false, c.existing, c.state)) << c.name;
  }
}

// installed comes from a search for an executable with the client's name, not from the client's
// file; with no files at all the state is absent either way. The search covers PATH, where
// fake_client puts its script, and also home/.local/bin, which is not on this fixture's PATH.
TEST_F(McpInspect, MissingFilesAreAbsentAndInstalledComesFromTheSearch) {
  fake_client("codex");
  EXPECT_EQ(inspect("codex", "mcp.example.com").payload, answer("codex", true, nullptr, "absent"));
  EXPECT_EQ(inspect("claude", "mcp.example.com").payload, answer("claude", false, nullptr, "absent"));
  // The user's own tool folders count too.
  testing::write_script(home() / ".local/bin/claude", "exit 0");
  EXPECT_EQ(inspect("claude", "mcp.example.com").payload, answer("claude", true, nullptr, "absent"));
}

// Each client's own variable moves its file, as the client reads it: Codex's
// config.toml into CODEX_HOME, Claude Code's .claude.json into
// CLAUDE_CONFIG_DIR. Empty is unset: never a file of the current folder.
TEST_F(McpInspect, ClientFoldersMoveTheFiles) {
  // Each client's folder variable, its default file, and an entry template in which {} marks where
  // the address goes.
  const struct {
    const char* client;
    const char* variable;
    fs::path default_file;
    const char* file_name;
    std::string entry;  // "{}" for the address
  } cases[] = {
      {"codex", "CODEX_HOME", codex_toml(), "config.toml", "[mcp_servers.tessary]\nurl = \"{}\"\n"},
      {"claude", "CLAUDE_CONFIG_DIR", claude_json(), ".claude.json",
       R"({"mcpServers":{"tessary":{"type":"http","url":"{}"}}})"},
  };
  // Replaces the single {} in the template with the address.
  auto with_url = [](std::string text, const std::string& url) { return text.replace(text.find("{}"), 2, url); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    // The default file holds the matching address and the moved file a different one, so the
    // result shows which file was read.
    write_file(c.default_file, with_url(c.entry, "https://mcp.example.com/mcp"));
    write_file(dir_ / "moved" / c.file_name, with_url(c.entry, "https://other.example.com/mcp"));
    ::setenv(c.variable, (dir_ / "moved").c_str(), 1);
    EXPECT_EQ(inspect(c.client, "mcp.example.com").payload,
              answer(c.client, false, "https://other.example.com/mcp", "different"));
    ::setenv(c.variable, (dir_ / "nowhere").c_str(), 1);
    // A variable naming a folder that does not exist gives absent; the default file, which would
    // give same, is not consulted.
    EXPECT_EQ(inspect(c.client, "mcp.example.com").payload, answer(c.client, false, nullptr, "absent"));
    ::setenv(c.variable, "", 1);
    EXPECT_EQ(inspect(c.client, "mcp.example.com").payload,
              answer(c.client, false, "https://mcp.example.com/mcp", "same"));
    ::unsetenv(c.variable);
  }
}

// Failures reject with a bare code. A folder in the file's place, or invalid UTF-8 in either
// format, is a read failure; text that decodes but does not parse is a parse failure. The
// bad-syntax text is invalid as both JSON and TOML, so that one row serves both clients.
TEST_F(McpInspect, UnreadableAndUnparsableFiles) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* code;
  };
  const Case cases[] = {
      {"folder in its place", [](const fs::path& p) { fs::create_directories(p); }, "MCP_CONFIG_READ_FAILED"},
      {"not UTF-8", [](const fs::path& p) { write_file(p, "{\"a\":\"\xff\"}"); }, "MCP_CONFIG_READ_FAILED"},
      {"not UTF-8 toml", [](const fs::path& p) { write_file(p, "a = \"\xc3\x28\"\n"); }, "MCP_CONFIG_READ_FAILED"},
      {"bad syntax", [](const fs::path& p) { write_file(p, "{\"mcpServers\":{,}}\n[x\n"); }, "MCP_CONFIG_PARSE_FAILED"},
  };
  for (const char* client : {"claude", "codex"}) {
    fs::path file = std::string(client) == "codex" ? codex_toml() : claude_json();
    for (const auto& c : cases) {
      // remove_all runs first because the previous row may have left a folder where the file goes.
      fs::remove_all(file);
      c.make(file);
      auto a = inspect(client, "mcp.example.com");
      EXPECT_FALSE(a.resolved) << client << " " << c.name;
      EXPECT_EQ(a.payload, c.code) << client << " " << c.name;
    }
  }
  // JSON5 is not what Claude reads.
  write_file(claude_json(), "{mcpServers: {},}");
  // Unquoted keys and a trailing comma must fail strict JSON parsing.
  EXPECT_EQ(inspect("claude", "mcp.example.com").payload, "MCP_CONFIG_PARSE_FAILED");
}

// The client name is checked exactly and first, then a blank endpoint, then the scheme. Only a
// valid request reaches the file, which is unparsable here, so the last row proves that the file
// is read only at the end.
TEST_F(McpInspect, ChecksComeInTheirOrder) {
  write_file(claude_json(), "not json");
  struct Case {
    const char* client;
    const char* endpoint;
    const char* code;
  };
  const Case cases[] = {
      {"Claude", "", "MCP_UNSUPPORTED_CLIENT"},
      {"opencode", "mcp.example.com", "MCP_UNSUPPORTED_CLIENT"},
      {"claude", "  ", "MCP_ENDPOINT_REQUIRED"},
      {"claude", "ftp://x", "MCP_INVALID_SCHEME"},
      {"claude", "mcp.example.com", "MCP_CONFIG_PARSE_FAILED"},
  };
  for (const auto& c : cases) {
    auto a = inspect(c.client, c.endpoint);
    EXPECT_FALSE(a.resolved) << c.client << " " << c.endpoint;
    EXPECT_EQ(a.payload, c.code) << c.client << " " << c.endpoint;
  }
  // Even with an installed client, the empty endpoint is refused before the unparsable file is
  // read.
  fake_client("claude");
  EXPECT_EQ(inspect("claude", "").payload, "MCP_ENDPOINT_REQUIRED");
}

// A user the system knows nothing of: no HOME and no account entry.
constexpr uid_t kNoAccount = 54321;

// Runs commands in child processes under other user ids. The first assertion guards the premise
// that kNoAccount has no passwd entry. The chmod calls let another uid pass through the temporary
// folder and run the fake client in bin.
TEST_F(McpInspect, UnknownProfileAndPermissions) {
  ASSERT_EQ(::getpwuid(kNoAccount), nullptr);
  fake_client("claude");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(bin().c_str(), 0755);
  // The child's setup drops supplementary groups and sets every gid and uid to the given id. When
  // the test is not root, it returns true without changing anything, so fn runs as the current
  // user.
  auto as_user = [](uid_t uid, std::function<std::string()> fn) {
    return testing::run_in_child(
        [uid] {
          return ::geteuid() != 0 ||
                 (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0);
        },
        std::move(fn));
  };
  // With HOME unset and no passwd entry for the uid, neither inspection nor connect_mcp can find a
  // home. Their two codes are joined with a space so one comparison covers both.
  auto no_home = [this] {
    ::unsetenv("HOME");
    std::string out = inspect("claude", "mcp.example.com").payload + " ";
    return out + connect_mcp({"claude", "mcp.example.com", false}, true).error();
  };
  EXPECT_EQ(as_user(kNoAccount, no_home), "MCP_HOME_NOT_FOUND MCP_HOME_NOT_FOUND");

  // A file that exists but cannot be opened is a read failure; one behind
  // a folder that cannot be searched has no metadata and reads as absent.
  write_file(claude_json(), "{}");
  ::chmod(home().c_str(), 0755);
  ::chmod(claude_json().c_str(), 0600);
  auto claude = [this] { return inspect("claude", "mcp.example.com").payload; };
  // Home at 0755 lets the other uid see the file, while mode 0600 keeps it from opening the file.
  EXPECT_EQ(as_user(testing::kNobody, claude), "MCP_CONFIG_READ_FAILED");
  ::chmod(home().c_str(), 0700);
  // At 0700 the other uid cannot search home, so the file reads as absent; installed is true
  // because of the fake client on PATH.
  EXPECT_EQ(as_user(testing::kNobody, claude), answer("claude", true, nullptr, "absent"));
}

}  // namespace
}  // namespace tessary
