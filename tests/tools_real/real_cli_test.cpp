// Detection, the Claude Code version check and Claude Code's reading of the
// settings we write, on the real, pinned CLIs.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/claude_settings.hpp"
#include "support/invoke.hpp"
#include "support/real_cli.hpp"
#include "support/test_gateway.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process_lock.hpp"
#include "tools/tool_version.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::real_cli_bin;
using testing::real_cli_path;
using testing::source_dir;

// The versions pinned in tests/package.json.
std::string pinned(const std::string& package) {
  // The package's version string is returned exactly as written in tests/package.json. at() throws
  // when it is absent, which fails the test.
  std::ifstream in(source_dir() / "tests/package.json");
  return nlohmann::json::parse(in).at("dependencies").at(package).get<std::string>();
}

class RealCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so nothing runs without the CLIs installed.
    ASSERT_TRUE(fs::exists(bin_ / "claude")) << bin_ << ": run scripts/install-deps";
    fs::create_directories(home_.path());
    path_ = real_cli_path();
  }

  fs::path bin_ = real_cli_bin();
  TempDir home_;
  std::string path_;
};

TEST_F(RealCli, NoRouteOutsideThisMachine) {
  std::ifstream routes("/proc/net/route");
  std::string header, line;
  std::getline(routes, header);
  // Only the header line may be present. The first route line, if any, is printed.
  EXPECT_FALSE(std::getline(routes, line)) << line;
}

TEST_F(RealCli, DetectToolsListsAllThreeWithTheirVersions) {
  // detect_tools sees only the real CLIs on PATH and an empty home.
  auto r = testing::run_invoke({"detect_tools", "{}"}, {{"PATH", path_}, {"HOME", home_.path().string()}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  auto row = [&](const char* id, const std::string& version) {
    return nlohmann::ordered_json{{"id", id},
                                  {"installed", true},
                                  {"version", version},
                                  {"path", (bin_ / id).string()},
                                  {"cliInstalled", true},
                                  {"appInstalled", false},
                                  {"appPath", nullptr}};
  };
  // The three rows come in a fixed order, each with its own version format. The exact JSON text is
  // compared, so ordered_json keeps the key order.
  auto expected = nlohmann::ordered_json::array({
      row("claude", pinned("@anthropic-ai/claude-code") + " (Claude Code)"),
      row("codex", "codex-cli " + pinned("@openai/codex")),
      row("opencode", pinned("opencode-ai")),
  });
  EXPECT_EQ(r.out, expected.dump());
}

TEST_F(RealCli, ClaudeCodeVersionIsRecentEnough) {
  // claude_code_version reads PATH and HOME from this process, so both are set here, and they stay
  // set for the tests that follow.
  setenv("PATH", path_.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  auto version = claude_code_version();
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, pinned("@anthropic-ai/claude-code") + " (Claude Code)");
}


// Claude Code takes our settings.json as it is: it sends its request to the
// gateway with our token, and names no entry it skipped (a picker of the
// wrong shape shows that it would); after a restore it sends nothing there.
TEST_F(RealCli, ClaudeCodeAcceptsTheSettingsWeWrite) {
  // The second case makes replaceBuiltInOptions the string "yes" instead of the value the picker
  // built.
  struct Case {
    const char* name;
    bool break_picker;
  } cases[] = {{"as written", false}, {"picker flag as a string", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // A plain HTTP gateway with default routes. /v1/messages falls to the 404 reply, but the
    // request is still recorded, and that is what counts here.
    testing::TestGateway gateway;
    ModelInfo alpha, beta;
    alpha.id = "alpha";
    alpha.fields = {{"display_name", "Alpha"}, {"default_reasoning_level", "high"}};
    beta.id = "beta";
    std::vector<ModelInfo> models = {alpha, beta};
    auto picker = build_claude_model_picker("alpha", models);
    ASSERT_TRUE(picker) << picker.error();
    if (c.break_picker) (*picker)["replaceBuiltInOptions"] = "yes";
    // The settings point at this gateway's origin, with token sk-test and alpha as the model.
    auto written = write_claude_settings(home / ".claude/settings.json", gateway.origin(), "sk-test", "alpha",
                                         *picker, models);
    ASSERT_TRUE(written) << written.error();

    // The command runs in the temporary home with HOME and PATH set. Stdin is empty, output and
    // errors go to files there, and timeout bounds the run at 60 s.
    std::string cmd = "cd '" + home.path().string() + "' && HOME='" + home.path().string() + "' PATH='" + path_ +
                      "' CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 60 claude -p hi </dev/null >out.txt 2>err.txt";
    // The exit status is ignored: the gateway's records and err.txt decide the case.
    std::system(cmd.c_str());
    std::string err = testing::file_content(home / "err.txt").value_or("");
    // The count is taken before the second run, so any request from that run shows as growth.
    size_t before_restore = gateway.requests().size();
    if (!c.break_picker) {
      // After a restore Claude Code no longer knows the gateway.
      ASSERT_TRUE(remove_claude_settings(home / ".claude/settings.json"));
      std::system(cmd.c_str());
      EXPECT_EQ(gateway.requests().size(), before_restore);
    }

    bool reached = false;
    // The header lookup ignores case, and path() drops any query, so "?beta=true" on the target
    // would still match.
    for (const auto& r : gateway.requests())
      if (r.method == "POST" && r.path() == "/v1/messages" && r.header("authorization") == "Bearer sk-test")
        reached = true;
    EXPECT_TRUE(reached) << err;
    // The skipped-entries message must appear for the broken picker and must not appear for the
    // settings as written.
    EXPECT_EQ(err.find("These settings entries were skipped") != std::string::npos, c.break_picker) << err;
  }
}

}  // namespace
}  // namespace tessary
