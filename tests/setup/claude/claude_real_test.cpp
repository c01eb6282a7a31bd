// Claude Code's reading of the settings we write, on the real, pinned CLI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "setup/claude/claude_settings.hpp"
#include "support/invoke.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::real_cli_bin;
using testing::real_cli_path;

class RealClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(real_cli_bin() / "claude")) << real_cli_bin() << ": run scripts/install-deps";
    path_ = real_cli_path();
  }
  std::string path_;
};

// Claude Code takes our settings.json as it is: it sends its request to the
// gateway with our token, and names no entry it skipped (a picker of the
// wrong shape shows that it would); after a restore it sends nothing there.
TEST_F(RealClaude, AcceptsTheSettingsWeWrite) {
  struct Case {
    const char* name;
    bool break_picker;
  } cases[] = {{"as written", false}, {"picker flag as a string", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    testing::TestGateway gateway;
    ModelInfo alpha, beta;
    alpha.id = "alpha";
    alpha.fields = {{"display_name", "Alpha"}, {"default_reasoning_level", "high"}};
    beta.id = "beta";
    std::vector<ModelInfo> models = {alpha, beta};
    auto picker = build_claude_model_picker("alpha", models);
    ASSERT_TRUE(picker) << picker.error();
    if (c.break_picker) (*picker)["replaceBuiltInOptions"] = "yes";
    auto written = write_claude_settings(home / ".claude/settings.json", gateway.origin(), "sk-test", "alpha",
                                         *picker, models);
    ASSERT_TRUE(written) << written.error();

    std::string cmd = "cd '" + home.path().string() + "' && HOME='" + home.path().string() + "' PATH='" + path_ +
                      "' CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 60 claude -p hi </dev/null >out.txt 2>err.txt";
    std::system(cmd.c_str());
    std::string err = testing::file_content(home / "err.txt").value_or("");
    size_t before_restore = gateway.requests().size();
    if (!c.break_picker) {
      // After a restore Claude Code no longer knows the gateway.
      ASSERT_TRUE(remove_claude_settings(home / ".claude/settings.json"));
      std::system(cmd.c_str());
      EXPECT_EQ(gateway.requests().size(), before_restore);
    }

    bool reached = false;
    for (const auto& r : gateway.requests())
      if (r.method == "POST" && r.path() == "/v1/messages" && r.header("authorization") == "Bearer sk-test")
        reached = true;
    EXPECT_TRUE(reached) << err;
    EXPECT_EQ(err.find("These settings entries were skipped") != std::string::npos, c.break_picker) << err;
  }
}

}  // namespace
}  // namespace tessary
