#include "setup/claude/claude_step.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "formats/json_reader.hpp"
#include "setup/step_failure.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using testing::file_content;
using testing::MemoryEnvironment;
using testing::TempDir;
using testing::write_file;

// HOME pointed at a fresh folder for one test.
struct TempHome {
  TempDir dir;
  std::string saved;
  bool had;
  TempHome() {
    const char* old = std::getenv("HOME");
    had = old != nullptr;
    if (old) saved = old;
    setenv("HOME", dir.path().c_str(), 1);
  }
  ~TempHome() {
    if (had)
      setenv("HOME", saved.c_str(), 1);
    else
      unsetenv("HOME");
  }
  std::filesystem::path settings() const { return dir / ".claude/settings.json"; }
};

std::vector<ModelInfo> models() {
  ModelInfo m;
  m.id = "claude-gw";
  return {m};
}

TEST(ClaudeApplyStep, WritesSettingsThenRemovesOnlyProvenLegacyVariables) {
  TempHome home;
  MemoryEnvironment env;
  env.set("ANTHROPIC_BASE_URL", u"https://gw.example");
  env.set("ANTHROPIC_API_KEY", u"sk-user");
  std::vector<std::string> notes = {"earlier note"};
  auto picker = build_claude_model_picker("claude-gw", models()).value();

  auto result = write_claude_config("https://gw.example/v1/", "sk-test", "claude-gw", picker, models(), true,
                                    {{"ANTHROPIC_BASE_URL", {"https://gw.example"}}}, notes, env);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->config.path, home.settings().string());
  EXPECT_EQ(result->config.backup, std::nullopt);
  json s = read_json(*file_content(home.settings())).value();
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "https://gw.example");
  EXPECT_EQ(s["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-test");
  EXPECT_EQ(s["modelPicker"], picker);
  ASSERT_TRUE(result->env);
  EXPECT_EQ(result->env->applied, std::vector<std::string>{"ANTHROPIC_BASE_URL"});
  EXPECT_EQ(result->env->skipped, std::vector<std::string>{"ANTHROPIC_API_KEY"});
  EXPECT_FALSE(env.has("ANTHROPIC_BASE_URL"));
  EXPECT_TRUE(env.has("ANTHROPIC_API_KEY"));
  ASSERT_GT(notes.size(), 1u);
  EXPECT_EQ(notes.front(), "earlier note");
}

TEST(ClaudeApplyStep, FailureShowsTheGenericMessageAndLogsTheCause) {
  for (bool english : {true, false}) {
    TempHome home;
    write_file(home.settings(), R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-secret"} oops})");
    MemoryEnvironment env;
    env.set("ANTHROPIC_BASE_URL", u"https://gw.example");
    std::vector<std::string> notes;
    auto picker = build_claude_model_picker("claude-gw", models()).value();

    ::testing::internal::CaptureStderr();
    auto result = write_claude_config("https://gw.example", "sk-test", "claude-gw", picker, models(), english,
                                      {{"ANTHROPIC_BASE_URL", {"https://gw.example"}}}, notes, env);
    std::string line = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kStepFailureMessage.pick(english));
    EXPECT_TRUE(line.starts_with("write Claude config failed: Claude settings.json 파싱 실패: ")) << line;
    EXPECT_EQ(line.find("sk-secret"), std::string::npos);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(env.opens, 0);  // no cleanup after a failed write
    EXPECT_FALSE(std::filesystem::exists(home.dir / ".claude/tessary-model-picker-state.json"));
  }
}

}  // namespace
}  // namespace tessary
