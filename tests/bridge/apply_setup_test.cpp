// apply_setup through the dispatcher, against a loopback gateway: the input
// checks, the gateway's failures and the answers.
#include <gtest/gtest.h>

#include <string>

#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"
#include "support/apply_env.hpp"
#include "support/call.hpp"
#include "support/keyring.hpp"
#include "support/litellm.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::call_command;
using testing::file_content;
using testing::GatewayReply;
using testing::TestGateway;

// A gateway with two chat models, "alpha" and "beta".
void serve_two_models(TestGateway& gw) {
  // The list names beta before alpha, and the info reply marks both as chat; the tests below vary
  // the check by replacing gw.models only.
  gw.models = GatewayReply(200, R"({"data":[{"id":"beta"},{"id":"alpha"}]})");
  gw.info = GatewayReply(200, R"({"data":[{"model_name":"alpha","model_info":{"mode":"chat"}},)"
                              R"({"model_name":"beta","model_info":{"mode":"chat"}}]})");
}

// Builds the JSON by plain concatenation with no escaping, so values must hold no quotes, and
// "\\t" in a case reaches the decoder as JSON's tab escape. `extra` is spliced in after
// requiresOpenaiAuth and must begin with a comma.
std::string apply_args(const std::string& tool, const std::string& endpoint, const std::string& key,
                       const std::string& model, const std::string& locale, const std::string& extra = "") {
  return R"({"input":{"tool":")" + tool + R"(","endpoint":")" + endpoint + R"(","apiKey":")" + key + R"(","model":")" +
         model + R"(","requiresOpenaiAuth":false)" + extra + R"(},"locale":")" + locale + "\"}";
}

TEST(ApplySetup, InputChecksComeFirstInTheirOrderWithoutARequest) {
  ApplyUser user;
  TestGateway gw;
  serve_two_models(gw);
  std::string ep = gw.origin();
  struct Case {
    std::string tool, endpoint, key, model, locale, expected;
  };
  // Each case passes the earlier checks and fails one, so the messages show the order: blank
  // endpoint (an ideographic space counts as blank), blank key, blank model (a no-break space),
  // then the tool, which is matched exactly with no trimming or case folding. "KO" and "Ko" get
  // Korean, while "ko-KR" gets English.
  const Case cases[] = {
      {"codex", " \\t", "", "", "en", "Endpoint URL is required."},
      {"codex", "\u3000", "k", "alpha", "KO", "엔드포인트 URL이 비어 있습니다"},
      {"codex", ep, " ", "", "Ko", "API 키가 비어 있습니다"},
      {"codex", ep, "k", "\u00a0", "ko-KR", "Model name is required."},
      {"Codex", ep, "k", "alpha", "en", "Unsupported tool: Codex"},
      {" codex", ep, "k", "alpha", "ko", "지원하지 않는 도구입니다:  codex"},
      {"", ep, "k", "alpha", "", "Unsupported tool: "},
  };
  for (const auto& c : cases) {
    auto answer = call_command("apply_setup", apply_args(c.tool, c.endpoint, c.key, c.model, c.locale));
    EXPECT_FALSE(answer.resolved) << c.expected;
    EXPECT_EQ(answer.payload, c.expected);
  }
  // Every check must fail without a request reaching the gateway, and without a config folder
  // appearing under the user root.
  EXPECT_TRUE(gw.requests().empty());
  EXPECT_FALSE(fs::exists(user.root() / "config"));
}

TEST(ApplySetup, GatewayAndModelFailuresStopBeforeAnyFileIsTouched) {
  ApplyUser user;
  TestGateway gw;
  serve_two_models(gw);
  struct Case {
    std::string name, model, locale, expected;
    GatewayReply models;
  };
  // Each case swaps only the models reply. The model is matched exactly, so "Alpha" is refused
  // even though "alpha" is offered.
  const Case cases[] = {
      {"failed check: its detail", "alpha", "en", "Connected to the endpoint, but API key authentication failed.",
       GatewayReply(403, "{}")},
      {"model not in the list", "gamma", "en",
       "The selected model is not an available chat model. Fetch the model list again.",
       GatewayReply(200, R"({"data":[{"id":"beta"},{"id":"alpha"}]})")},
      {"model not in the list, Korean", "Alpha", "ko",
       "선택한 모델은 현재 키로 사용할 수 있는 chat 타입 모델이 아닙니다. 모델 목록을 다시 조회하세요.",
       GatewayReply(200, R"({"data":[{"id":"beta"},{"id":"alpha"}]})")},
      {"no chat model at all: the check's own detail", "alpha", "en", "No chat models are available for this API key.",
       GatewayReply(200, R"({"data":[]})")},
  };
  for (const auto& c : cases) {
    gw.models = c.models;
    // The endpoint ends in "/v1/", and the first request below is "/v1/models", so the trailing
    // slash is not doubled.
    auto answer = call_command("apply_setup", apply_args("opencode", gw.origin() + "/v1/", "k", c.model, c.locale));
    EXPECT_FALSE(answer.resolved) << c.name;
    EXPECT_EQ(answer.payload, c.expected) << c.name;
  }
  EXPECT_FALSE(fs::exists(user.root() / "config"));
  auto requests = gw.requests();
  // Requests pile up over all four cases; only the first is checked.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, "/v1/models");
}

TEST(ApplySetup, OpenCodeEndToEndWritesTheVerifiedModelAndSavesTheInput) {
  testing::process_keyring();
  ApplyUser user;
  TestGateway gw;
  serve_two_models(gw);
  std::string endpoint = gw.origin() + "/v1";
  // Blanks around the model match "beta"; the page's modelIds are replaced.
  auto answer = call_command("apply_setup",
                             apply_args("opencode", endpoint, "sk-oc", " beta ", "en", R"(,"modelIds":["zzz"])"));
  ASSERT_TRUE(answer.resolved) << answer.payload;
  fs::path file = user.opencode_file();
  // This first OpenCode answer has no env, backup, catalog or Claude model count, and the file
  // gets the trimmed model "beta".
  EXPECT_EQ(answer.payload, R"({"env":null,"config":{"path":")" + file.string() +
                                R"(","backup":null},"catalog":null,"claudeModelCount":null,)"
                                R"("notes":["Restart OpenCode to use the selected Tessary model."]})");
  auto text = file_content(file).value_or("");
  EXPECT_NE(text.find(R"("model": "tessary/beta")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("baseURL": ")" + gw.origin() + R"(/v1")"), std::string::npos) << text;

  // The input is saved in two places: the tool and the endpoint, as sent, in the app settings, and
  // the key in the keyring.
  auto settings = load_app_settings();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->tool, "opencode");
  EXPECT_EQ(settings->endpoint, endpoint);
  // The value from load is checked twice: that loading worked, and that a key was stored.
  auto key = api_key_entry()->load();
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "sk-oc");

  // Korean notes for a Korean page.
  answer = call_command("apply_setup", apply_args("opencode", endpoint, "sk-oc", "alpha", "ko"));
  ASSERT_TRUE(answer.resolved) << answer.payload;
  EXPECT_NE(answer.payload.find(R"("notes":["OpenCode를 다시 실행하면 Tessary 모델이 선택됩니다."])"),
            std::string::npos)
      << answer.payload;
  // The file held the product's own text: the backup keeps the user's.
  EXPECT_NE(answer.payload.find(R"("backup":null)"), std::string::npos) << answer.payload;
}

// Against a real LiteLLM proxy's answers: a Codex model (LiteLLM's mode
// "responses") can be chosen, and every model gets its own context size
// (one is sent as 2000000.0), none the default.
TEST(ApplySetup, CodexWithALiteLlmProxysModels) {
  testing::process_keyring();
  ApplyUser user;
  TestGateway gw;
  // The gateway answers as a LiteLLM proxy does, in place of the two-model replies.
  testing::serve_litellm(gw);
  auto answer = call_command("apply_setup", apply_args("codex", gw.origin(), "sk-lite", "gpt-5-codex", "en"));
  ASSERT_TRUE(answer.resolved) << answer.payload;
  // Twelve models come back from the proxy, and none falls back to the default context size.
  EXPECT_NE(answer.payload.find(R"("modelCount":12,"defaultContextCount":0})"), std::string::npos) << answer.payload;
  auto config = file_content(user.codex_config()).value_or("");
  EXPECT_NE(config.find("model = \"gpt-5-codex\""), std::string::npos) << config;
}

// Linux keeps no user environment store: Claude and Codex report no cleanup
// and save the input as OpenCode does.
TEST(ApplySetup, WithoutAnEnvironmentStoreEnvIsNullAndTheInputSaved) {
  testing::process_keyring();
  // Each pass gets a fresh user and gateway, so the settings and key read back belong to that
  // tool.
  for (std::string tool : {"codex", "claude"}) {
    ApplyUser user;
    TestGateway gw;
    serve_two_models(gw);
    auto answer = call_command("apply_setup", apply_args(tool, gw.origin(), "sk-" + tool, "alpha", "en"));
    ASSERT_TRUE(answer.resolved) << tool << ": " << answer.payload;
    // The answer opens with a null env, and no note says the input was not saved.
    EXPECT_TRUE(answer.payload.starts_with(R"({"env":null,"config":{)")) << answer.payload;
    EXPECT_EQ(answer.payload.find("not saved"), std::string::npos) << answer.payload;
    auto settings = load_app_settings();
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->tool, tool);
    // The key read back is the one sent for this pass's tool.
    EXPECT_EQ(api_key_entry()->load().value(), "sk-" + tool);
  }
}

}  // namespace
}  // namespace tessary
