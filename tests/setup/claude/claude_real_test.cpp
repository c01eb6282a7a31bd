// Claude Code's reading of the settings we write, on the real, pinned CLI,
// started from a project folder of its own (never HOME).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "formats/json_reader.hpp"
#include "setup/claude/claude_settings.hpp"
#include "setup/claude/claude_step.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"
#include "support/litellm.hpp"
#include "support/model_gateway.hpp"
#include "support/model_kinds.hpp"
#include "support/paths.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::real_cli_bin;
using testing::real_cli_path;
using testing::TempDir;

class RealClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(real_cli_bin() / "claude")) << real_cli_bin() << ": run scripts/install-deps";
    path_ = real_cli_path();
    if (const char* home = std::getenv("HOME")) home_ = home;
    unsetenv("CLAUDE_CONFIG_DIR");
  }
  void TearDown() override {
    unsetenv("CLAUDE_CONFIG_DIR");
    if (home_) setenv("HOME", home_->c_str(), 1);
  }

  // `claude -p hi` with HOME at `home` (and CLAUDE_CONFIG_DIR at
  // `config_dir`, when given), from the project folder.
  testing::CliRun claude_p(const TempDir& home, const std::string& config_dir = "") {
    std::string vars = "HOME='" + home.path().string() + "' PATH='" + path_ + "'";
    if (!config_dir.empty()) vars += " CLAUDE_CONFIG_DIR='" + config_dir + "'";
    return testing::run_cli(project_.path(),
                            vars + " CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 60 claude -p hi");
  }

  // The message requests that reached the gateway with this token and model.
  static size_t messages(const testing::TestGateway& gateway, const std::string& token, const std::string& model) {
    size_t n = 0;
    for (const auto& r : gateway.requests()) {
      if (r.method != "POST" || r.path() != "/v1/messages" || r.header("authorization") != "Bearer " + token) continue;
      auto body = read_json(r.body);
      if (body && body->is_object() && body->value("model", "") == model) ++n;
    }
    return n;
  }

  std::string path_;
  std::optional<std::string> home_;
  TempDir project_;
};

std::vector<ModelInfo> two_models() {
  ModelInfo alpha, beta;
  alpha.id = "alpha";
  alpha.display_name = "Alpha";
  alpha.default_reasoning_level = "high";
  beta.id = "beta";
  return {alpha, beta};
}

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
    auto models = two_models();
    auto picker = build_claude_model_picker("alpha", models);
    ASSERT_TRUE(picker) << picker.error();
    if (c.break_picker) (*picker)["replaceBuiltInOptions"] = "yes";
    auto written = write_claude_settings(home / ".claude/settings.json", gateway.origin(), "sk-test", "alpha", *picker,
                                         models, plan_claude_limits("alpha", models, true));
    ASSERT_TRUE(written) << written.error();

    std::string err = claude_p(home).err;
    size_t reached = messages(gateway, "sk-test", "alpha");
    if (!c.break_picker) {
      // After a restore Claude Code no longer knows the gateway.
      size_t before_restore = gateway.requests().size();
      ASSERT_TRUE(remove_claude_settings(home / ".claude/settings.json"));
      claude_p(home);
      EXPECT_EQ(gateway.requests().size(), before_restore);
    }
    EXPECT_GT(reached, 0u) << err;
    EXPECT_EQ(err.find("These settings entries were skipped") != std::string::npos, c.break_picker) << err;
  }
}

// The versions pinned in tests/package.json.
std::string pinned(const std::string& package) {
  std::ifstream in(testing::source_dir() / "tests/package.json");
  return nlohmann::json::parse(in).at("dependencies").at(package).get<std::string>();
}

TEST_F(RealClaude, CodeVersionIsRecentEnough) {
  TempDir home;
  setenv("PATH", path_.c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  auto version = claude_code_version();
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, pinned("@anthropic-ai/claude-code") + " (Claude Code)");
}

// With CLAUDE_CONFIG_DIR set, Claude Code reads settings.json there and
// ~/.claude/settings.json not at all: the apply writes there, the restore
// takes it back there.
TEST_F(RealClaude, FollowsClaudeConfigDir) {
  TempDir home;
  fs::path config_dir = home / "claude-config";
  setenv("HOME", home.path().c_str(), 1);
  setenv("CLAUDE_CONFIG_DIR", config_dir.c_str(), 1);
  testing::TestGateway gateway;
  auto models = two_models();
  auto picker = build_claude_model_picker("beta", models);
  ASSERT_TRUE(picker) << picker.error();
  auto written = write_claude_config(gateway.origin(), "sk-config-dir", "beta", *picker, models,
                                     plan_claude_limits("beta", models, true));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->settings.path, (config_dir / "settings.json").string());
  EXPECT_TRUE(fs::exists(config_dir / "tessary-model-picker-state.json"));
  EXPECT_FALSE(fs::exists(home / ".claude/settings.json"));

  auto run = claude_p(home, config_dir.string());
  EXPECT_GT(messages(gateway, "sk-config-dir", "beta"), 0u) << run.err;

  size_t before_restore = gateway.requests().size();
  auto restored = remove_claude_config();
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(*restored);
  EXPECT_EQ((*restored)->path, (config_dir / "settings.json").string());
  claude_p(home, config_dir.string());
  EXPECT_EQ(gateway.requests().size(), before_restore);
}

// After an apply against a LiteLLM proxy's answers, the models that do not
// reason (supports_reasoning null: gpt-4o, codestral) have no effortLevel and
// Claude Code sends them neither an effort nor thinking; a model that
// reasons keeps its default, and Claude Code sends that.
TEST_F(RealClaude, ALiteLlmGatewaysModelsWithTheirEffort) {
  testing::process_keyring();
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("PATH", path_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  testing::TestGateway gateway;
  testing::serve_litellm(gateway, testing::litellm_gpt4o_and_o3());
  const struct {
    const char* model;
    nlohmann::json effort;  // null: none
  } cases[] = {{"gpt-4o", nullptr}, {"codestral", nullptr}, {"o3", "medium"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::string args = R"({"input":{"tool":"claude","endpoint":")" + gateway.origin() +
                       R"(","apiKey":"sk-lite","model":")" + c.model +
                       R"(","requiresOpenaiAuth":false},"locale":"en"})";
    auto applied = testing::run_invoke({"apply_setup", args});
    ASSERT_EQ(applied.exit_code, 0) << applied.out;
    auto settings = read_json(testing::file_content(home / ".claude/settings.json").value_or(""));
    ASSERT_TRUE(settings.ok());
    const auto& efforts = settings->value("modelSettings", nlohmann::json::object());
    for (const char* off : {"gpt-4o", "codestral", "gpt-4.1-mini", "xai/grok-4-fast-reasoning"})
      EXPECT_FALSE(efforts.value(off, nlohmann::json::object()).contains("effortLevel")) << efforts.dump();
    EXPECT_EQ(efforts.value("o3", nlohmann::json::object()).value("effortLevel", nlohmann::json()), "medium");

    size_t before = gateway.requests().size();
    std::string err = claude_p(home).err;
    auto requests = gateway.requests();
    size_t reached = 0;
    for (size_t i = before; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.method != "POST" || r.path() != "/v1/messages") continue;
      auto body = read_json(r.body);
      if (!body || !body->is_object() || body->value("model", "") != c.model) continue;
      nlohmann::json effort = nullptr;
      if (auto config = body->find("output_config"); config != body->end() && config->is_object())
        effort = config->value("effort", nlohmann::json());
      EXPECT_EQ(effort, c.effort) << r.body.substr(0, 2000);
      // Thinking goes with the effort: a model that does not reason gets
      // none (its picker row behaves as a Claude model without it).
      EXPECT_EQ(body->contains("thinking"), !c.effort.is_null()) << r.body.substr(0, 2000);
      ++reached;
    }
    EXPECT_GT(reached, 0u) << err;
  }
}

// A user of a LiteLLM gateway, with Anthropic's own key in the shell: after
// the apply of each kind of model, every turn of Claude Code carries our key
// and no other, names the model, and asks it for no more output tokens than
// it gives and for thinking only when it reasons; Claude Code knows the
// window of every model whose window the gateway states. After the restore
// Claude Code no longer reaches the gateway.
class RealClaudeTurns : public RealClaude {
 protected:
  void SetUp() override {
    RealClaude::SetUp();
    testing::process_keyring();
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(v);
    setenv("HOME", home_dir_.path().c_str(), 1);
    setenv("PATH", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_dir_ / ".config").c_str(), 1);
  }

  // `claude -p hi --model <model>` as a user whose shell holds their own
  // keys; the turns it made.
  std::vector<testing::ModelTurn> turns_of(const testing::ModelGateway& gateway, const std::string& model) {
    size_t before = gateway.turn_count();
    TempDir project;
    testing::run_cli(project.path(),
                     std::string(testing::kUsersOwnKeys) +
                         "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 90 claude -p hi --model '" + model + "'");
    return testing::turns_since(gateway, before);
  }

  TempDir home_dir_;
};

TEST_F(RealClaudeTurns, EachKindOfModelAsTheSelectedOne) {
  testing::expect_every_kind_accepted(
      "claude", "claude -p hi", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
      [](const std::string& err) { EXPECT_EQ(err.find("assumes a context window"), std::string::npos) << err; });
}

// Every row of the picker reaches the model it names (an older Opus name
// too) and asks it for no more than it gives, whichever model was selected.
TEST_F(RealClaudeTurns, EveryPickerRowReachesItsModel) {
  testing::ModelGateway gateway(testing::model_kind_deployments(), "sk-kinds");
  for (const char* selected : {"gpt-4o", "o3"}) {
    SCOPED_TRACE(selected);
    auto applied = testing::invoke_apply("claude", gateway.origin(), "sk-kinds", selected);
    ASSERT_EQ(applied.exit_code, 0) << applied.out;
    for (const auto& kind : testing::model_kinds()) {
      SCOPED_TRACE(std::string(kind.name) + ": " + kind.kind);
      testing::expect_turns_accepted(turns_of(gateway, kind.name), kind.name, "claude row");
    }
  }
}

}  // namespace
}  // namespace tessary
