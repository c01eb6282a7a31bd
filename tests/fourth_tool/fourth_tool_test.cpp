// The fourth tool (tool/) through the dispatcher, linked in as every tool
// is: detected, applied with its own option, restored; and the other tools'
// answers carry its part as they carry each other's.
#include <gtest/gtest.h>

#include <string>

#include "settings/app_settings.hpp"
#include "support/apply_env.hpp"
#include "support/call.hpp"
#include "support/keyring.hpp"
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
using testing::write_script;

// The tail of a detect_tools row for a tool that was not found. It starts after the id's comma and
// closes the row, so each use follows a `{"id":"name",` prefix.
constexpr const char* kNotInstalled =
    R"("installed":false,"version":null,"path":null,"cliInstalled":false,"appInstalled":false,"appPath":null})";

// Builds the apply_setup arguments. `options` is spliced in as raw text after the model, so it
// must begin with a comma: `,"shareUsage":true` gives `..."model":" beta
// ","shareUsage":true},"locale":"en"}`. The model is sent padded with spaces, and the written
// config holds "beta", so the apply trims it.
std::string apply_args(const std::string& tool, const std::string& endpoint, const std::string& options) {
  return R"({"input":{"tool":")" + tool + R"(","endpoint":")" + endpoint + R"(","apiKey":"sk-4","model":" beta ")" +
         options + R"(},"locale":"en"})";
}

TEST(FourthTool, DetectedAppliedWithItsOwnOptionAndRestoredThroughTheBridge) {
  // The process keyring is prepared before any command runs. The bin/ and home/ folders used below
  // both sit under user.root().
  testing::process_keyring();
  ApplyUser user;
  TestGateway gw;
  // Both listed models are chat models by their info, so beta is a model this endpoint offers.
  gw.models = GatewayReply(200, R"({"data":[{"id":"alpha"},{"id":"beta"}]})");
  gw.info = GatewayReply(200, R"({"data":[{"model_name":"alpha","model_info":{"mode":"chat"}},)"
                              R"({"model_name":"beta","model_info":{"mode":"chat"}}]})");
  // Puts an executable `fourth` under bin that prints 4.0.1. Detection reports that output as the
  // version and this file as the path.
  write_script(user.root() / "bin/fourth", "echo 4.0.1");

  // Its row stands in id order among the others.
  auto detected = call_command("detect_tools");
  ASSERT_TRUE(detected.resolved) << detected.payload;
  const std::string fourth_path = (user.root() / "bin/fourth").string();
  // Rows come sorted by id: claude, codex, fourth, opencode. fourth is found only as a command
  // line, so appInstalled is false and appPath is null.
  EXPECT_EQ(detected.payload, std::string(R"([{"id":"claude",)") + kNotInstalled + R"(,{"id":"codex",)" +
                                  kNotInstalled + R"(,{"id":"fourth","installed":true,"version":"4.0.1","path":")" +
                                  fourth_path +
                                  R"(","cliInstalled":true,"appInstalled":false,"appPath":null},{"id":"opencode",)" +
                                  kNotInstalled + "]");

  // Its option is a saved setting beside Codex's, at its own start value.
  auto settings = call_command("load_settings");
  ASSERT_TRUE(settings.resolved) << settings.payload;
  // shareUsage starts at false, the start value in the fourth tool's option list, while
  // requiresOpenaiAuth starts at true.
  EXPECT_EQ(settings.payload, R"({"tool":"","endpoint":"","model":"","models":{},"requiresOpenaiAuth":true,)"
                              R"("shareUsage":false,"mcpTool":"","mcpEndpoint":""})");

  // Every apply carries every tool's options: without its own it is refused.
  const std::string endpoint = gw.origin() + "/v1";
  // Only requiresOpenaiAuth is sent, so argument parsing refuses the call on the absent shareUsage
  // before anything is written.
  auto missing = call_command("apply_setup", apply_args("fourth", endpoint, R"(,"requiresOpenaiAuth":true)"));
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.payload, "invalid args `input` for command `apply_setup`: missing field `shareUsage`");

  auto applied = call_command("apply_setup",
                              apply_args("fourth", endpoint, R"(,"requiresOpenaiAuth":false,"shareUsage":true)"));
  ASSERT_TRUE(applied.resolved) << applied.payload;
  const fs::path config = user.root() / "home/.fourth/config.json";
  // The answer names the written config with no backup, because nothing was there before.
  // fourthShared echoes the option as true, and the note is the English restart note because the
  // locale is en.
  EXPECT_EQ(applied.payload, R"({"env":null,"config":{"path":")" + config.string() +
                                 R"(","backup":null},"catalog":null,"claudeModelCount":null,"fourthShared":true,)"
                                 R"("notes":["Restart Fourth."]})");
  // The file holds the /v1 endpoint, the key, the trimmed model and the option, and ends with a
  // newline.
  EXPECT_EQ(file_content(config).value_or(""), R"({"baseUrl":")" + endpoint +
                                                   R"(","apiKey":"sk-4","model":"beta","shareUsage":true})"
                                                   "\n");
  auto saved = load_app_settings();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->tool, "fourth");
  // Both tools' options are saved together, each at the value sent in this apply.
  EXPECT_EQ(saved->options, (ToolOptionValues{{"requiresOpenaiAuth", false}, {"shareUsage", true}}));

  // The guard before an apply knows it.
  auto processes = call_command("inspect_running_processes", R"({"tool":"fourth"})");
  // Only that the call resolves for the id fourth is checked, not which processes it finds.
  EXPECT_TRUE(processes.resolved) << processes.payload;

  auto restored = call_command("restore_setup", R"({"tool":"fourth","locale":"en"})");
  ASSERT_TRUE(restored.resolved) << restored.payload;
  // Restore keeps the applied file as config.json.tessary.bak and then rewrites config.json as
  // `{}`. fourthShared is null because a restore carries no option.
  EXPECT_EQ(restored.payload, R"({"env":null,"config":{"path":")" + config.string() + R"(","backup":")" +
                                  config.string() +
                                  R"(.tessary.bak"},"catalog":null,"claudeModelCount":null,)"
                                  R"("fourthShared":null,"notes":["Reset the Fourth configuration."]})");
  EXPECT_EQ(file_content(config).value_or(""), "{}\n");

  // Another tool's answer holds the fourth tool's part as null.
  auto opencode = call_command("apply_setup",
                               apply_args("opencode", endpoint, R"(,"requiresOpenaiAuth":false,"shareUsage":false)"));
  // An opencode apply still carries the fourthShared key, null, placed between claudeModelCount
  // and notes.
  ASSERT_TRUE(opencode.resolved) << opencode.payload;
  EXPECT_NE(opencode.payload.find(R"("catalog":null,"claudeModelCount":null,"fourthShared":null,"notes")"),
            std::string::npos)
      << opencode.payload;
}

}  // namespace
}  // namespace tessary
