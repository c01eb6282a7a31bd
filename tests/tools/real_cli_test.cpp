// Detection on the real, pinned CLIs.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/invoke.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::real_cli_bin;
using testing::real_cli_path;
using testing::source_dir;
using testing::TempDir;

// The versions pinned in tests/package.json.
std::string pinned(const std::string& package) {
  // Returns the string under "dependencies" exactly as written. at() throws when the key or the
  // package is absent, which fails the calling test.
  std::ifstream in(source_dir() / "tests/package.json");
  return nlohmann::json::parse(in).at("dependencies").at(package).get<std::string>();
}

// Each test gets an empty home folder of its own and the PATH that reaches the installed real
// CLIs.
class RealCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs without the CLIs.
    ASSERT_TRUE(fs::exists(bin_ / "claude")) << bin_ << ": run scripts/install-deps";
    fs::create_directories(home_.path());
    path_ = real_cli_path();
  }

  fs::path bin_ = real_cli_bin();
  TempDir home_;
  std::string path_;
};

TEST_F(RealCli, NoRouteOutsideThisMachine) {
  // The file lists routes below one header line. Any second line fails the test, and that line is
  // printed.
  std::ifstream routes("/proc/net/route");
  std::string header, line;
  std::getline(routes, header);
  EXPECT_FALSE(std::getline(routes, line)) << line;
}

TEST_F(RealCli, DetectToolsListsAllThreeWithTheirVersions) {
  // PATH reaches only the real CLIs and HOME is empty, so only they can be found.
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
  // Rows come in the order claude, codex, opencode. The version texts differ in form: the pinned
  // version with " (Claude Code)" after it, "codex-cli " before it, or the bare version.
  // ordered_json keeps key order, so the exact dump can be compared.
  auto expected = nlohmann::ordered_json::array({
      row("claude", pinned("@anthropic-ai/claude-code") + " (Claude Code)"),
      row("codex", "codex-cli " + pinned("@openai/codex")),
      row("opencode", pinned("opencode-ai")),
  });
  EXPECT_EQ(r.out, expected.dump());
}

}  // namespace
}  // namespace tessary
