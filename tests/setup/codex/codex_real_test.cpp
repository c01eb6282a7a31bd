// The Codex step against the pinned Codex CLI: its built-in model listing is
// read, and Codex itself accepts the config.toml and the catalog we write,
// and uses them (started from a project folder of its own, never HOME).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "formats/json_reader.hpp"
#include "setup/codex/codex_config.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"
#include "support/litellm.hpp"
#include "support/model_gateway.hpp"
#include "support/model_kinds.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"
#include "tools/cli_command.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class RealCodex : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::real_cli_bin();
    ASSERT_TRUE(fs::exists(bin_ / "codex")) << bin_ << ": run scripts/install-deps";
    setenv("HOME", home_.path().c_str(), 1);
    setenv("PATH", testing::real_cli_path().c_str(), 1);
    unsetenv("CODEX_HOME");
  }
  void TearDown() override { unsetenv("CODEX_HOME"); }

  // What `codex debug models` lists with the config.toml in HOME, as slugs.
  std::vector<std::string> listed_slugs() {
    auto run = run_captured(build_cli_command((bin_ / "codex").string(), {"debug", "models"}), 60,
                            kCodexListingMaxBytes);
    EXPECT_TRUE(run.ok());
    if (!run) return {};
    EXPECT_EQ(run->status, CapturedRun::Status::Finished);
    EXPECT_EQ(run->exit_code, 0) << "codex rejects what we wrote; run `codex debug models` with HOME=" << home_.path();
    auto value = read_json(run->output);
    EXPECT_TRUE(value.ok()) << value.error();
    std::vector<std::string> slugs;
    if (value && value->contains("models"))
      for (const auto& m : value->at("models")) slugs.push_back(m.value("slug", ""));
    return slugs;
  }

  fs::path bin_;
  testing::TempDir home_;
  testing::TempDir project_;
};

TEST_F(RealCodex, AcceptsTheConfigAndCatalogWeWrite) {
  auto builtin = list_codex_builtin_models();
  ASSERT_TRUE(builtin.has_value());
  const json& models = builtin->at("models");
  ASSERT_FALSE(models.empty());
  std::string known = models.at(0).at("slug").get<std::string>();

  ModelInfo gateway_only;
  gateway_only.id = "gateway-only";
  gateway_only.context_window = 100000;
  gateway_only.description = "From the gateway";
  gateway_only.input_modalities = {"text", "image"};
  gateway_only.parallel_tool_calls = true;
  gateway_only.level_flags = {{"none", false}};
  auto applied = write_codex_config("http://127.0.0.1:9/v1", "sk-test", known, true, {known, "gateway-only"},
                                    {gateway_only});
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->catalog.model_count, 2u);
  EXPECT_EQ(applied->catalog.default_context_count, 0u);
  EXPECT_EQ(listed_slugs(), (std::vector<std::string>{known, "gateway-only"}));

  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  auto after = listed_slugs();
  EXPECT_TRUE(std::find(after.begin(), after.end(), "gateway-only") == after.end());
}

// With CODEX_HOME set, Codex reads config.toml there and nowhere else: after
// the apply `codex exec` reaches the gateway with the key and the model;
// after the restore it no longer does.
TEST_F(RealCodex, FollowsCodexHome) {
  fs::path codex_home = home_ / "codex-home";
  fs::create_directories(codex_home);
  setenv("CODEX_HOME", codex_home.c_str(), 1);
  testing::TestGateway gateway;
  // A bad request ends the turn sooner than a refusal, which Codex retries.
  gateway.handler = [](const testing::RecordedRequest&) { return testing::GatewayReply{400, "{}"}; };
  auto reached = [&gateway] {
    size_t n = 0;
    for (const auto& r : gateway.requests()) {
      if (r.method != "POST" || r.path() != "/v1/responses" || r.header("authorization") != "Bearer sk-codex-home")
        continue;
      auto body = read_json(r.body);
      if (body && body->is_object() && body->value("model", "") == "gw-model") ++n;
    }
    return n;
  };

  auto applied = write_codex_config(gateway.origin() + "/v1", "sk-codex-home", "gw-model", false, {"gw-model"}, {});
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->config.path, (codex_home / "config.toml").string());
  EXPECT_TRUE(fs::exists(codex_home / "model-catalogs/tessary-models.json"));
  EXPECT_FALSE(fs::exists(home_ / ".codex"));
  auto run = testing::run_cli(project_.path(), "timeout 60 codex exec --skip-git-repo-check hi");
  EXPECT_GT(reached(), 0u) << run.err;

  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  ASSERT_TRUE(restored->has_value());
  EXPECT_EQ((*restored)->path, (codex_home / "config.toml").string());
  size_t before = gateway.requests().size();
  testing::run_cli(project_.path(), "timeout 60 codex exec --skip-git-repo-check hi");
  EXPECT_EQ(gateway.requests().size(), before);
}

// After an apply against a LiteLLM proxy's answers, `codex exec` asks the
// gateway's Responses API for the chosen model: a Codex model (LiteLLM's mode
// "responses"), and with the effort the catalog gives, none for gpt-4o (whose
// supports_reasoning is null: OpenAI refuses an effort for it).
TEST_F(RealCodex, ALiteLlmGatewaysModelsWithTheirEffort) {
  testing::process_keyring();
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
  testing::TestGateway gateway;
  testing::serve_litellm(gateway, testing::litellm_gpt4o_and_o3());
  // A bad request ends the turn sooner than a refusal, which Codex retries.
  gateway.handler = [](const testing::RecordedRequest& r) -> std::optional<testing::GatewayReply> {
    if (r.method != "POST") return std::nullopt;
    return testing::GatewayReply{400, "{}"};
  };
  const struct {
    const char* model;
    const char* options;  // of codex exec
    json effort;          // null: none sent
  } cases[] = {
      {"gpt-5-codex", "", "medium"},
      {"gpt-4o", "", nullptr},
      {"o3", "", "medium"},
      {"o3", "-c model_reasoning_effort=high", "high"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.options);
    std::string args = R"({"input":{"tool":"codex","endpoint":")" + gateway.origin() +
                       R"(","apiKey":"sk-lite","model":")" + c.model +
                       R"(","requiresOpenaiAuth":false},"locale":"en"})";
    auto applied = testing::run_invoke({"apply_setup", args});
    ASSERT_EQ(applied.exit_code, 0) << applied.out;

    size_t before = gateway.requests().size();
    auto run = testing::run_cli(project_.path(),
                                std::string("timeout 60 codex exec --skip-git-repo-check ") + c.options + " hi");
    auto requests = gateway.requests();
    size_t reached = 0;
    for (size_t i = before; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.method != "POST" || r.path() != "/v1/responses" || r.header("authorization") != "Bearer sk-lite") continue;
      auto body = read_json(r.body);
      ASSERT_TRUE(body && body->is_object());
      EXPECT_EQ(body->value("model", ""), c.model);
      json effort = nullptr;
      if (auto reasoning = body->find("reasoning"); reasoning != body->end() && reasoning->is_object())
        effort = reasoning->value("effort", json());
      EXPECT_EQ(effort, c.effort) << r.body.substr(0, 2000);
      ++reached;
    }
    EXPECT_GT(reached, 0u) << run.err;
  }
}

// The user's own model and provider are back after apply and restore, and
// Codex loads that config and asks the user's provider for the user's model.
TEST_F(RealCodex, RestoreGivesCodexTheUsersModelBack) {
  testing::TestGateway mine;
  mine.handler = [](const testing::RecordedRequest&) { return testing::GatewayReply{400, "{}"}; };
  fs::path config = home_ / ".codex/config.toml";
  const std::string own =
      "model = \"o3\"\nmodel_provider = \"mine\"\n\n[model_providers.mine]\nname = \"Mine\"\n"
      "base_url = \"" +
      mine.origin() +
      "/v1\"\nwire_api = \"responses\"\n"
      "experimental_bearer_token = \"sk-mine\"\n";
  fs::create_directories(config.parent_path());
  testing::write_file(config, own);

  ASSERT_TRUE(write_codex_config("http://127.0.0.1:9/v1", "sk-gw", "gw-model", false, {"gw-model"}, {}).ok());
  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  auto text = testing::file_content(config).value_or("");
  EXPECT_TRUE(text.starts_with("model = \"o3\"\nmodel_provider = \"mine\"\n")) << text;
  listed_slugs();  // Codex loads it

  auto run = testing::run_cli(project_.path(), "timeout 60 codex exec --skip-git-repo-check hi");
  size_t asked = 0;
  for (const auto& r : mine.requests()) {
    auto body = read_json(r.body);
    if (r.path() == "/v1/responses" && body && body->is_object() && body->value("model", "") == "o3") ++asked;
  }
  EXPECT_GT(asked, 0u) << text << run.err << mine.requests().size();
}

// A user of a LiteLLM gateway, with their own OpenAI and Anthropic keys in
// the shell: after the apply of each kind of model, every turn of Codex
// carries our key and no other, names the model, asks for no more output
// than it gives and for reasoning only when it reasons. After the restore
// Codex no longer reaches the gateway.
TEST_F(RealCodex, EachKindOfModelTakesItsTurn) {
  testing::process_keyring();
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
  testing::expect_every_kind_accepted("codex", "codex exec --skip-git-repo-check hi");
}

}  // namespace
}  // namespace tessary
