// What the real CLIs list after our registration is what our inspection reads,
// with the CLIs started from a project folder of their own (never HOME).
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/call.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::real_cli_bin;
using testing::real_cli_path;
using testing::TempDir;

// Nothing listens on loopback port 9 here: Codex's probe of the address
// after its add is refused at once.
constexpr const char* kFirst = "http://127.0.0.1:9/mcp";
// Same port and path under another host name, so it normalises to an address different from
// kFirst.
constexpr const char* kSecond = "http://localhost:9/mcp";

// Runs the installed command-line clients against a temporary HOME and XDG_CONFIG_HOME, with PATH
// set to real_cli_path(). project_ is a separate folder used as the working directory for every
// client run.
class RealMcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops early with a hint when the clients are not installed, instead of failing each command
    // later.
    ASSERT_TRUE(fs::exists(real_cli_bin() / "claude")) << real_cli_bin() << ": run scripts/install-deps";
    fs::create_directories(home());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("PATH", real_cli_path().c_str(), 1);
    ::unsetenv("CODEX_HOME");
    ::unsetenv("CLAUDE_CONFIG_DIR");
  }

  // FollowsTheClientFolders sets these variables, and a failed assertion there exits before its
  // own unsetenv, so they are cleared here as well.
  void TearDown() override {
    ::unsetenv("CODEX_HOME");
    ::unsetenv("CLAUDE_CONFIG_DIR");
  }

  fs::path home() const { return dir_ / "home"; }

  // The command's standard output; the test fails on a non-zero exit.
  std::string run(const std::string& command) {
    // Runs with project_ as the working folder and returns only standard output; standard error
    // appears only in the failure message.
    auto run = testing::run_cli(project_.path(), command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    return run.out;
  }

  // The address the client itself lists for "tessary".
  std::string listed(const std::string& client) {
    // One client prints JSON with the url under transport. Parsing with exceptions off turns
    // unreadable output into a discarded value, which is not an object, so the result is then
    // empty.
    if (client == "codex") {
      auto entry = nlohmann::json::parse(run("codex mcp get tessary --json"), nullptr, false);
      return entry.is_object() ? entry["transport"].value("url", "") : "";
    }
    // The other client prints text. The address is the rest of the line after "URL: " (five
    // characters), or the rest of the output if no newline follows.
    std::string out = run("claude mcp get tessary");
    auto at = out.find("URL: ");
    if (at == std::string::npos) return "";
    return out.substr(at + 5, out.find('\n', at) - at - 5);
  }

  // Parses the resolved payload with exceptions off, so a payload that is not JSON becomes a
  // discarded value rather than throwing here.
  nlohmann::json inspect(const std::string& client, const std::string& endpoint) {
    auto a = call_command("inspect_mcp_connection", nlohmann::json{{"client", client}, {"endpoint", endpoint}}.dump());
    EXPECT_TRUE(a.resolved) << a.payload;
    return nlohmann::json::parse(a.payload, nullptr, false);
  }

  // The fields are nested under input, and locale is en, so refusal texts come back as the English
  // strings the tests compare.
  testing::Answer connect(const std::string& client, const std::string& endpoint, bool replace) {
    nlohmann::json args = {{"input", {{"client", client}, {"endpoint", endpoint}, {"replaceExisting", replace}}},
                           {"locale", "en"}};
    return call_command("connect_mcp", args.dump());
  }

  TempDir dir_;
  TempDir project_;
};

// Takes each client through one lifecycle: absent, added from an address with no scheme, a refused
// replacement that leaves the entry alone, a confirmed replacement, and a reconnect written
// differently.
TEST_F(RealMcp, AddRefuseReplaceAndAlreadyConfigured) {
  for (std::string client : {"claude", "codex"}) {
    SCOPED_TRACE(client);
    auto before = inspect(client, kFirst);
    EXPECT_EQ(before["state"], "absent");
    EXPECT_EQ(before["installed"], true);

    auto added = connect(client, "127.0.0.1:9", false);
    // No "://": the prefix is https.
    ASSERT_TRUE(added.resolved) << added.payload;
    EXPECT_EQ(nlohmann::json::parse(added.payload)["status"], "added");
    EXPECT_EQ(listed(client), "https://127.0.0.1:9/mcp");

    auto replaced_refused = connect(client, kFirst, false);
    EXPECT_EQ(replaced_refused.payload, "Confirmation is required to replace the existing tessary MCP connection.");
    EXPECT_EQ(listed(client), "https://127.0.0.1:9/mcp");

    auto replaced = connect(client, kFirst, true);
    ASSERT_TRUE(replaced.resolved) << replaced.payload;
    EXPECT_EQ(nlohmann::json::parse(replaced.payload)["status"], "replaced");
    EXPECT_EQ(listed(client), kFirst);
    auto after = inspect(client, kFirst);
    EXPECT_EQ(after["state"], "same");
    // existingUrl must equal what the client itself lists, so inspection reads the same entry the
    // client uses.
    EXPECT_EQ(after["existingUrl"], listed(client));
    EXPECT_EQ(inspect(client, kSecond)["state"], "different");

    // Scheme case and a trailing slash differ from kFirst but normalise equal, so the status is
    // alreadyConfigured.
    auto again = connect(client, "HTTP://127.0.0.1:9/mcp/", false);
    ASSERT_TRUE(again.resolved) << again.payload;
    EXPECT_EQ(nlohmann::json::parse(again.payload)["status"], "alreadyConfigured");
  }
}

TEST_F(RealMcp, EntriesTheClientsWroteThemselves) {
  // Both store the address as typed; inspection compares the normalised forms.
  run("claude mcp add --transport http --scope user tessary 'HTTP://127.0.0.1:80/mcp/'");
  run("codex mcp add tessary --url 'HTTP://127.0.0.1:9/mcp/'");
  auto claude = inspect("claude", "http://127.0.0.1/mcp");
  EXPECT_EQ(claude["state"], "same");
  EXPECT_EQ(claude["existingUrl"], listed("claude"));
  auto codex = inspect("codex", kFirst);
  EXPECT_EQ(codex["state"], "same");
  EXPECT_EQ(codex["existingUrl"], listed("codex"));

  // A command server is no address to replace.
  run("claude mcp remove --scope user tessary");
  // The address entry is removed first, and then a command entry is registered under the same
  // name.
  run("claude mcp add --scope user tessary -- /bin/true");
  run("codex mcp add tessary -- /bin/true");
  for (std::string client : {"claude", "codex"}) {
    EXPECT_EQ(inspect(client, kFirst)["state"], "unsupported") << client;
    // Even with replaceExisting true, an unsupported entry is refused with its own text.
    EXPECT_EQ(connect(client, kFirst, true).payload,
              "The existing tessary MCP configuration has an unsupported format and was not replaced.")
        << client;
  }
}

// Each client's own folder variable: the registration goes where the client
// reads it, and so does the inspection.
TEST_F(RealMcp, FollowsTheClientFolders) {
  const struct {
    const char* client;
    const char* variable;
    fs::path default_file;
  } cases[] = {
      {"claude", "CLAUDE_CONFIG_DIR", home() / ".claude.json"},
      {"codex", "CODEX_HOME", home() / ".codex/config.toml"},
  };
  // Each folder variable points at a fresh folder. The entry must land there and be found there,
  // and the client's default file must not mention tessary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    fs::path folder = dir_ / (std::string(c.client) + "-folder");
    fs::create_directories(folder);
    ::setenv(c.variable, folder.c_str(), 1);
    auto added = connect(c.client, kFirst, false);
    ASSERT_TRUE(added.resolved) << added.payload;
    EXPECT_EQ(nlohmann::json::parse(added.payload)["status"], "added");
    EXPECT_EQ(listed(c.client), kFirst);
    auto after = inspect(c.client, kFirst);
    EXPECT_EQ(after["state"], "same");
    EXPECT_EQ(after["existingUrl"], kFirst);
    // value_or("") lets a default file that was never created pass the check.
    EXPECT_EQ(testing::file_content(c.default_file).value_or("").find("tessary"), std::string::npos);

    auto again = connect(c.client, kFirst, false);
    ASSERT_TRUE(again.resolved) << again.payload;
    EXPECT_EQ(nlohmann::json::parse(again.payload)["status"], "alreadyConfigured");
    ::unsetenv(c.variable);
  }
}

}  // namespace
}  // namespace tessary
