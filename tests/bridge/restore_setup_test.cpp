/*
 * Tests the restore_setup command through the dispatcher, and restore_tool_setup directly. Each
 * tool's answer is a JSON payload with env, config, catalog, claudeModelCount and notes, and its
 * notes start with that tool's fixed reset text. A failed step rejects with one generic message
 * after writing its detail to stderr. ApplyUser supplies the OpenCode and settings file paths that
 * the cases read back. MemoryEnvironment gives restore_tool_setup an environment whose values,
 * open failures and open count the test controls.
 */
#include "setup/restore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/apply_env.hpp"
#include "support/call.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::call_command;
using testing::file_content;
using testing::MemoryEnvironment;
using testing::write_file;

// Used by both the dispatcher cases and the direct calls, so both paths must give the same note
// text.
constexpr const char* kOpenCodeReset =
    "Reset the OpenCode model selection and removed the Tessary provider. Other provider definitions and plugin "
    "settings are unchanged.";
// Unlike the OpenCode note, the Codex note says the provider definition is kept.
constexpr const char* kCodexReset =
    "Reset the active Tessary provider selection in Codex and put back the model settings it had before. The "
    "Tessary provider definition was preserved. Restart Codex CLI to use the official OAuth login.";
constexpr const char* kClaudeReset =
    "Reset Claude provider, model, and environment-variable overrides. Restart Claude Code to use the official "
    "login and default models.";
// Linux keeps no user environment store: there is no cleanup to report.
constexpr const char* kNoEnv = "null";

// Builds the argument object by plain concatenation, so the values go in unescaped; the cases pass
// only text with no quotes or backslashes.
std::string restore_args(const std::string& tool, const std::string& locale) {
  return R"({"tool":")" + tool + R"(","locale":")" + locale + "\"}";
}

// The cases run in order on one pair of files. The first OpenCode call rewrites the file and makes
// a backup, so the second finds nothing to change and reports a null backup.
TEST(RestoreSetup, AnswersPerToolThroughTheDispatcher) {
  ApplyUser user;
  // Holds the Tessary model and provider plus an unrelated theme key, which must survive the
  // restore.
  write_file(user.opencode_file(), R"({"model":"tessary/a","provider":{"tessary":{}},"theme":"x"})");
  // Every call in this test must leave the settings file byte for byte as it is.
  write_file(user.settings_file(), R"({"tool":"opencode"})");
  struct Case {
    std::string tool, locale;
    bool resolved;
    std::string expected;  // "{oc}" for the OpenCode file
  };
  // The rejections show that tool ids match exactly. "Claude" differs only in case. " opencode"
  // keeps its leading space in the message, hence the two spaces. The upper-case "KO" locale still
  // selects the Korean text.
  const Case cases[] = {
      {"opencode", "en", true,
       R"({"env":null,"config":{"path":"{oc}","backup":"{oc}.tessary.bak"},"catalog":null,"claudeModelCount":null,"notes":[")" +
           std::string(kOpenCodeReset) + "\"]}"},
      // Already restored: the file is left alone.
      {"opencode", "ko", true,
       R"({"env":null,"config":{"path":"{oc}","backup":null},"catalog":null,"claudeModelCount":null,"notes":["OpenCode의 모델 선택을 초기화하고 Tessary provider를 제거했습니다. 다른 provider 정의와 plugin 설정은 유지됩니다."]})"},
      // No config files: nothing written, the reset note and the cleanup still run.
      {"codex", "en", true,
       std::string(R"({"env":)") + kNoEnv + R"(,"config":null,"catalog":null,"claudeModelCount":null,"notes":[")" +
           kCodexReset + "\"]}"},
      {"claude", "en", true,
       std::string(R"({"env":)") + kNoEnv + R"(,"config":null,"catalog":null,"claudeModelCount":null,"notes":[")" +
           kClaudeReset + "\"]}"},
      {"Claude", "en", false, "Unsupported tool: Claude"},
      {" opencode", "KO", false, "지원하지 않는 도구입니다:  opencode"},
  };
  for (const auto& c : cases) {
    auto answer = call_command("restore_setup", restore_args(c.tool, c.locale));
    std::string expected = c.expected;
    // Replaces every placeholder with the real path, searching again from the start after each
    // replacement.
    for (size_t at; (at = expected.find("{oc}")) != std::string::npos;)
      expected.replace(at, 4, user.opencode_file().string());
    EXPECT_EQ(answer.resolved, c.resolved) << c.tool;
    EXPECT_EQ(answer.payload, expected) << c.tool;
  }
  // Only the theme key is left, written back as two-space indented JSON with a trailing newline.
  EXPECT_EQ(file_content(user.opencode_file()), "{\n  \"theme\": \"x\"\n}\n");
  EXPECT_EQ(file_content(user.settings_file()), R"({"tool":"opencode"})");
}

TEST(RestoreSetup, FailedWriterIsTheGenericMessageAfterItsStderrLine) {
  ApplyUser user;
  // An empty file does not parse as OpenCode settings, so the remove step fails before anything is
  // written.
  write_file(user.opencode_file(), "");
  ::testing::internal::CaptureStderr();
  auto answer = call_command("restore_setup", restore_args("opencode", "en"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.payload, "Could not update the tool settings. Check the existing configuration and try again.");
  // The stderr line carries the path and the parse detail; the answer keeps only the generic text.
  EXPECT_EQ(err, "remove OpenCode config failed: " + user.opencode_file().string() +
                     " 변환 실패: OpenCode 설정 파일 파싱 실패\n");
  EXPECT_EQ(file_content(user.opencode_file()), "");
}

TEST(RestoreToolSetup, CodexAndClaudeRemoveEveryListedVariableAfterTheResetNote) {
  ApplyUser user;
  MemoryEnvironment env;
  env.set("OPENAI_API_KEY", u"anything at all");
  env.set("ANTHROPIC_BASE_URL", u"http://elsewhere");
  // Codex removes OPENAI_API_KEY and leaves ANTHROPIC_BASE_URL, which is not on its list.
  auto codex = restore_tool_setup("codex", true, env);
  ASSERT_TRUE(codex) << codex.error();
  ASSERT_TRUE(codex->env);
  EXPECT_EQ(codex->env->applied, std::vector<std::string>{"OPENAI_API_KEY"});
  EXPECT_EQ(codex->notes,
            (std::vector<std::string>{kCodexReset, "Also removed legacy environment variables: OPENAI_API_KEY.",
                                      "Previous values may remain in the current session. Open a new terminal or "
                                      "session before starting the CLI."}));
  // From here on, every open of the environment fails. The Claude restore still succeeds, reports
  // the failed cleanup as a note, and returns no env result.
  env.open_error = "Access is denied. (os error 5)";
  ::testing::internal::CaptureStderr();
  auto claude = restore_tool_setup("claude", true, env);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(claude) << claude.error();
  EXPECT_FALSE(claude->env);
  EXPECT_FALSE(claude->config);
  EXPECT_EQ(claude->notes,
            (std::vector<std::string>{kClaudeReset, "Could not clean up legacy environment variables."}));
  auto opencode = restore_tool_setup("opencode", true, env);
  ASSERT_TRUE(opencode) << opencode.error();
  EXPECT_EQ(opencode->notes, std::vector<std::string>{kOpenCodeReset});
  // The OpenCode restore never opens the environment, so the count stays at the Codex and Claude
  // opens.
  EXPECT_EQ(env.opens, 2);
}

}  // namespace
}  // namespace tessary
