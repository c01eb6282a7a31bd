/*
 * Exercises apply_verified_setup's blocking step for Codex, Claude Code and OpenCode through the
 * Blocking fixture, which pairs an ApplyUser with an in-memory environment registry and credential
 * store. Each case seeds earlier saved settings, legacy variables or a fake Claude binary, runs
 * one apply under a locale, and reads back the report's config path, catalog, picker count,
 * cleanup lists and notes, then the stored key. Together the cases pin the order the apply is
 * expected to keep: the tool's file is written first, legacy variables are cleaned up next, and
 * the key is saved last. A failed write or an unfinished cleanup leaves the earlier key in place.
 * The last test checks expected_legacy_values and merge_expected_values on their own.
 */
#include "setup/apply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/json_reader.hpp"
#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"
#include "setup/claude/claude_effort.hpp"
#include "setup/restore.hpp"
#include "setup/step_failure.hpp"
#include "support/apply_env.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::file_content;
using testing::MemoryCredentials;
using testing::MemoryEnvironment;
using testing::write_file;

// The blocking step on its own, with an in-memory registry and credential store.
struct Blocking {
  // Every case builds a new Blocking, so user files, registry contents and store entries never
  // carry over from one loop iteration to the next.
  ApplyUser user;
  MemoryEnvironment env;
  MemoryCredentials store;
  // The gateway's model list for every run; with two models, the Codex catalog count and the
  // Claude picker count both come out as 2.
  std::vector<ModelInfo> infos = {model("alpha"), model("beta")};

  static ModelInfo model(const std::string& id) {
    ModelInfo info;
    info.id = id;
    return info;
  }

  // The endpoint keeps a trailing slash while saved() stores it without one; the default key
  // "sk-new" is what saved_key() must return after a save.
  SetupInput input(const std::string& tool, const std::string& key = "sk-new", const std::string& model = "alpha") {
    return SetupInput{tool, "http://127.0.0.1:9/", key, model, false, {"alpha", "beta"}};
  }
  // An earlier apply's saved values.
  void saved(const std::string& tool, const std::string& key) {
    AppSettings s;
    s.tool = tool;
    s.endpoint = "http://127.0.0.1:9";
    s.model = "alpha";
    // ASSERT_TRUE in a void helper returns only from saved(), not from the test, so the caller
    // runs on even if seeding failed.
    ASSERT_TRUE(save_app_settings(s));
    // The key goes through the same api_key_entry that saved_key() reads, so "sk-old" is what
    // remains whenever a run does not save.
    ASSERT_TRUE(api_key_entry(store)->save(key));
  }
  // The fixture's infos, env and store are passed in, so every effect of the apply can be checked
  // on the fixture afterwards.
  Result<ApplyResult> run(const SetupInput& in, const std::string& locale = "en") {
    return apply_verified_setup(in, locale, infos, env, store);
  }
  std::optional<std::string> saved_key() { return api_key_entry(store)->load().value(); }
};

// The table fixes what the apply finds and what the report, notes and store must show.
// OPENAI_API_KEY is removed only when its value is a key the app knows: the saved "sk-old" (under
// any tool) or the new "sk-new". "sk-user" is skipped but the input is still saved. A failed
// deletion or a registry that will not open stops the save.
TEST(ApplySetupBlocking, CodexCleanupDecidesTheSave) {
  const std::string removed = "Also removed legacy environment variables: OPENAI_API_KEY.";
  const std::string terminal =
      "Previous values may remain in the current session. Open a new terminal or session before starting the CLI.";
  const std::string not_saved =
      "The entered values were not saved because legacy environment cleanup did not complete.";
  const std::string restart = "Restart Codex CLI to use the Tessary provider.";
  struct Case {
    std::string name;
    std::optional<std::string> saved_tool;  // with the saved key "sk-old"
    std::optional<std::u16string> variable;
    bool open_fails, delete_fails;
    std::vector<std::string> applied, skipped, failed;  // of the report (when there is one)
    bool saves;
    std::vector<std::string> notes_before_restart;
  };
  // clang-format off
  const Case cases[] = {
      {"the previous key counts", "codex", u"sk-old", false, false, {"OPENAI_API_KEY"}, {}, {}, true,
       {removed, terminal}},
      {"the current key counts", std::nullopt, u"sk-new", false, false, {"OPENAI_API_KEY"}, {}, {}, true,
       {removed, terminal}},
      {"another tool's saved key counts for Codex", "claude", u"sk-old", false, false, {"OPENAI_API_KEY"}, {}, {},
       true, {removed, terminal}},
      {"an unknown value is skipped, and the input still saved", "codex", u"sk-user", false, false, {},
       {"OPENAI_API_KEY"}, {}, true, {}},
      {"a failed deletion stops the save", "codex", u"sk-old", false, true, {}, {}, {"OPENAI_API_KEY"}, false,
       {}},
      {"a registry that does not open stops the save", "codex", u"sk-old", true, false, {}, {}, {}, false,
       {"Could not clean up legacy environment variables.", not_saved}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A fresh fixture per case, so one case's save or registry change cannot satisfy the next
    // case's expectations.
    Blocking b;
    if (c.saved_tool) b.saved(*c.saved_tool, "sk-old");
    if (c.variable) b.env.set("OPENAI_API_KEY", *c.variable);
    if (c.open_fails) b.env.open_error = "Access is denied. (os error 5)";
    if (c.delete_fails) b.env.undeletable.insert("openai_api_key");
    auto result = b.run(b.input("codex"));
    // Every case counts as a successful apply; a cleanup problem shows only in env, the notes and
    // whether the key changed.
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(result->config->path, b.user.codex_config().string()) << c.name;
    ASSERT_TRUE(result->catalog) << c.name;
    EXPECT_EQ(result->catalog->model_count, 2u) << c.name;
    EXPECT_FALSE(result->claudeModelCount) << c.name;
    // The env report is missing only when the registry cannot be opened. A failed deletion still
    // produces a report, with the name listed under failed.
    EXPECT_EQ(result->env.has_value(), !c.open_fails) << c.name;
    if (result->env) {
      EXPECT_EQ(result->env->applied, c.applied) << c.name;
      EXPECT_EQ(result->env->skipped, c.skipped) << c.name;
      EXPECT_EQ(result->env->failed, c.failed) << c.name;
    }
    ASSERT_FALSE(result->notes.empty()) << c.name;
    // The restart note always comes last, so before holds every note except that one.
    EXPECT_EQ(result->notes.back(), restart) << c.name;
    if (!c.notes_before_restart.empty()) {
      std::vector<std::string> before(result->notes.begin(), result->notes.end() - 1);
      EXPECT_EQ(before, c.notes_before_restart) << c.name;
    }
    if (!c.saves) {
      // end()[-2] is the note just before the restart note. For the failed-deletion case, whose
      // notes_before_restart is empty, this is the only check on the notes.
      EXPECT_EQ(result->notes.end()[-2], not_saved) << c.name;
    }
    // Cases that save expect "sk-new". The others expect the seeded "sk-old" when a tool was saved
    // before, otherwise no key at all.
    EXPECT_EQ(b.saved_key(), c.saves ? "sk-new" : (c.saved_tool ? std::optional<std::string>("sk-old") : std::nullopt))
        << c.name;
  }
}

// OpenCode has no legacy variables. A registry that would fail to open and a matching
// OPENAI_API_KEY are both left alone: opens stays 0, no env report is made, and the key is still
// saved. Under "ko" the only note is the Korean restart note.
TEST(ApplySetupBlocking, OpenCodeNeverTouchesTheRegistryAndAlwaysSaves) {
  Blocking b;
  b.env.open_error = "Access is denied. (os error 5)";
  b.env.set("OPENAI_API_KEY", u"sk-new");
  auto result = b.run(b.input("opencode"), "ko");
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->env);
  EXPECT_FALSE(result->catalog);
  EXPECT_FALSE(result->claudeModelCount);
  EXPECT_EQ(result->notes, std::vector<std::string>{"OpenCode를 다시 실행하면 Tessary 모델이 선택됩니다."});
  EXPECT_EQ(b.env.opens, 0);
  EXPECT_EQ(b.saved_key(), "sk-new");
}

// The saved key is read only to tell the legacy variables' values: a tool
// without any, or a platform without the variables' store (Linux), must not
// make the keyring ask to be unlocked. The store is asked to unlock once,
// before the lock, for the save.
TEST(ApplySetupBlocking, ReadsTheSavedKeyOnlyForACleanupThatCanRun) {
  // reads counts the saved key's reads during the run; only Codex and Claude with a registry
  // present read it, once each.
  const struct {
    const char* tool;
    bool environment_store;
    int reads;
  } cases[] = {{"opencode", true, 0},  {"codex", true, 1},  {"claude", true, 1},
               {"opencode", false, 0}, {"codex", false, 0}, {"claude", false, 0}};
  for (const auto& c : cases) {
    Blocking b;
    b.env.present = c.environment_store;
    b.saved("codex", "sk-old");
    // Resetting after saved() leaves only the run's own reads in the count.
    b.store.reads = 0;
    auto result = b.run(b.input(c.tool));
    ASSERT_TRUE(result) << c.tool << ": " << result.error();
    EXPECT_EQ(b.store.reads, c.reads) << c.tool << " " << c.environment_store;
    // Whether or not the key is read, the store is unlocked exactly once per apply.
    EXPECT_EQ(b.store.unlocks, 1) << c.tool;
    EXPECT_EQ(b.saved_key(), "sk-new") << c.tool;
  }
}

// A "provider" that is a string, not an object, makes the OpenCode writer fail. Both locales get
// only the generic message, while stderr carries the path and the cause. The key never appears in
// the log, nothing is saved, and the settings file is not created.
TEST(ApplySetupBlocking, WriterFailureIsTheGenericMessageAndSavesNothing) {
  Blocking b;
  write_file(b.user.opencode_file(), R"({"provider":"mine"})");
  ::testing::internal::CaptureStderr();
  auto en = b.run(b.input("opencode"), "en");
  auto ko = b.run(b.input("opencode"), "ko");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(en);
  EXPECT_EQ(en.error(), "Could not update the tool settings. Check the existing configuration and try again.");
  ASSERT_FALSE(ko);
  EXPECT_EQ(ko.error(), "도구 설정을 변경하지 못했습니다. 기존 설정을 확인한 뒤 다시 시도해 주세요.");
  EXPECT_NE(err.find("write OpenCode config failed: " + b.user.opencode_file().string() +
                     " 변환 실패: provider가 객체가 아닙니다\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("sk-new"), std::string::npos);
  EXPECT_EQ(b.saved_key(), std::nullopt);
  EXPECT_FALSE(fs::exists(b.user.settings_file()));
}

TEST(ApplySetupBlocking, ClaudeVersionNotesAndPickerCount) {
  const std::string version_note =
      "Could not determine the Claude Code version. The model picker requires 2.1.251 or later.";
  const std::string effort_note =
      "Per-model effort defaults are configured. Existing user choices are preserved; use /effort to change them.";
  const std::string restart =
      "Restart Claude Code and choose a model with /model. Default and the current session model remain; "
      "availableModels and organization policies may hide some models.";
  {
    // Without a claude binary the version is undetermined. The apply still goes through: the
    // version note comes first, then the effort note and the restart note, and the key is saved.
    Blocking b;  // no claude on PATH: undetermined
    auto result = b.run(b.input("claude"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->claudeModelCount, 2u);
    EXPECT_FALSE(result->catalog);
    ASSERT_TRUE(result->env);
    EXPECT_EQ(result->config->path, b.user.claude_settings().string());
    EXPECT_EQ(result->notes, (std::vector<std::string>{version_note, effort_note, restart}));
    EXPECT_EQ(b.saved_key(), "sk-new");
  }
  {
    Blocking b;
    b.user.fake_claude("2.1.300 (Claude Code)");
    b.env.set("ANTHROPIC_AUTH_TOKEN", u"sk-old");
    b.saved("codex", "sk-old");  // another tool: only the token counts
    b.env.set("ANTHROPIC_MODEL", u"alpha");
    auto result = b.run(b.input("claude"));
    ASSERT_TRUE(result) << result.error();
    // 2.1.300 is at or above the 2.1.251 minimum, so the version note is gone and the effort note
    // comes first.
    EXPECT_EQ(result->notes.front(), effort_note);
    EXPECT_EQ(result->notes.back(), restart);
    ASSERT_TRUE(result->env);
    // ANTHROPIC_MODEL "alpha" is the current input's model.
    EXPECT_EQ(result->env->applied, (std::vector<std::string>{"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_MODEL"}));
  }
  {
    Blocking b;
    // 2.0.9 is below 2.1.251, so the apply is refused with the bilingual update message before
    // Claude's settings are written or the key is saved.
    b.user.fake_claude("2.0.9 (Claude Code)");
    auto result = b.run(b.input("claude"), "ko");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Claude Code 2.1.251 이상으로 업데이트하세요. / Update Claude Code to 2.1.251 or later.");
    EXPECT_FALSE(fs::exists(b.user.claude_settings()));
    EXPECT_EQ(b.saved_key(), std::nullopt);
  }
}

// ANTHROPIC_BASE_URL equals the input endpoint without its trailing slash, so it counts as a known
// value and is removed. ANTHROPIC_API_KEY "sk-user" is not a known value, so it is skipped and
// stays. With no earlier settings.json there is nothing to back up.
TEST(ApplySetupBlocking, ClaudeWritesSettingsThenRemovesOnlyProvenLegacyVariables) {
  Blocking b;
  b.user.fake_claude("2.1.300 (Claude Code)");
  b.env.set("ANTHROPIC_BASE_URL", u"http://127.0.0.1:9");
  b.env.set("ANTHROPIC_API_KEY", u"sk-user");
  auto result = b.run(b.input("claude"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->config->path, b.user.claude_settings().string());
  EXPECT_EQ(result->config->backup, std::nullopt);
  auto s = read_json(*file_content(b.user.claude_settings())).value();
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "http://127.0.0.1:9");
  EXPECT_EQ(s["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-new");
  EXPECT_EQ(s["modelPicker"], build_claude_model_picker("alpha", b.infos).value());
  ASSERT_TRUE(result->env);
  EXPECT_EQ(result->env->applied, std::vector<std::string>{"ANTHROPIC_BASE_URL"});
  EXPECT_EQ(result->env->skipped, std::vector<std::string>{"ANTHROPIC_API_KEY"});
  EXPECT_FALSE(b.env.has("ANTHROPIC_BASE_URL"));
  EXPECT_TRUE(b.env.has("ANTHROPIC_API_KEY"));
}

// Only a Claude Code known to read behavesAs and autoCompactWindow gets
// them (an older one may refuse a row or an entry with a key it does not
// know), and undetermined versions do not; every version gets the selected
// model's output limit.
TEST(ApplySetupBlocking, ClaudeModelSettingsFromItsVersion) {
  // "" means no fake binary, so the version is undetermined. 2.1.347 sits just below the threshold
  // and 2.1.348 is the first version that gets the mapping.
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"2.1.347 (Claude Code)", false}, {"2.1.348 (Claude Code)", true}, {"3.0.0 (Claude Code)", true}};
  for (const auto& [version, mapped] : cases) {
    SCOPED_TRACE(version);
    Blocking b;
    if (*version) b.user.fake_claude(version);
    // alpha's 16384 has to appear as CLAUDE_CODE_MAX_OUTPUT_TOKENS for every version, undetermined
    // included.
    b.infos[0].max_output_tokens = 16384;  // alpha
    // beta's settings are the ones that would produce options[1].behavesAs and
    // modelSettings["beta"]; they are expected only where mapped is true.
    b.infos[1].reasoning_off = true;       // beta
    b.infos[1].context_window = 128000;
    ASSERT_TRUE(b.run(b.input("claude")));
    auto s = read_json(*file_content(b.user.claude_settings())).value();
    EXPECT_EQ(s["modelPicker"]["options"][1].contains("behavesAs"), mapped);
    EXPECT_EQ(s.value("modelSettings", nlohmann::json::object()).contains("beta"), mapped) << s.dump();
    EXPECT_EQ(s["env"].value("CLAUDE_CODE_MAX_OUTPUT_TOKENS", ""), "16384");
  }
}

// The user is told that their own key left settings.json and comes back on
// restore, on every apply while it is kept.
TEST(ApplySetupBlocking, ClaudeNoteForTheUsersOwnApiKey) {
  const struct {
    const char* locale;
    const char* note;
  } cases[] = {
      {"en",
       "Your own ANTHROPIC_API_KEY is kept out of settings.json so that it is not sent to the gateway. "
       "It is stored and put back on restore."},
      {"ko",
       "사용자 ANTHROPIC_API_KEY는 게이트웨이로 전송되지 않도록 settings.json에서 제외합니다. "
       "기존 값은 보관되며 복원하면 되돌아갑니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    Blocking b;
    b.user.fake_claude("2.1.300 (Claude Code)");
    write_file(b.user.claude_settings(), R"({"env":{"ANTHROPIC_API_KEY":"sk-user-own"}})");
    // The note stays at index 1 on each apply while the user's key is kept, whichever model is
    // chosen.
    for (const char* model : {"alpha", "beta"}) {
      auto result = b.run(b.input("claude", "sk-new", model), c.locale);
      ASSERT_TRUE(result) << result.error();
      ASSERT_EQ(result->notes.size(), 3u);
      EXPECT_EQ(result->notes[1], c.note);
    }
    // Restore leaves env holding only the user's own key.
    auto restored = restore_setup("claude", "en");
    ASSERT_TRUE(restored) << restored.error();
    auto s = read_json(*file_content(b.user.claude_settings())).value();
    EXPECT_EQ(s["env"], (nlohmann::json{{"ANTHROPIC_API_KEY", "sk-user-own"}}));

    // Without a key of the user's there is no such note.
    auto again = b.run(b.input("claude", "sk-user-own"), c.locale);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->notes.size(), 2u);
  }
}

// The text after the JSON object makes settings.json unparsable. The user sees kStepFailureMessage
// in their language, and stderr starts with the parse cause without the secret token. The registry
// is never opened, no picker state file is written and no key is saved.
TEST(ApplySetupBlocking, ClaudeWriteFailureShowsTheGenericMessageAndLogsTheCause) {
  for (bool english : {true, false}) {
    Blocking b;
    b.user.fake_claude("2.1.300 (Claude Code)");
    write_file(b.user.claude_settings(), R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-secret"} oops})");
    b.env.set("ANTHROPIC_BASE_URL", u"http://127.0.0.1:9");

    ::testing::internal::CaptureStderr();
    auto result = b.run(b.input("claude"), english ? "en" : "ko");
    std::string line = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kStepFailureMessage.pick(english));
    EXPECT_TRUE(line.starts_with("write Claude config failed: Claude settings.json 파싱 실패: ")) << line;
    EXPECT_EQ(line.find("sk-secret"), std::string::npos);
    EXPECT_EQ(b.env.opens, 0);  // no cleanup after a failed write
    EXPECT_FALSE(fs::exists(b.user.claude_settings().parent_path() / "tessary-model-picker-state.json"));
    EXPECT_EQ(b.saved_key(), std::nullopt);
  }
}

TEST(ApplySetupBlocking, ValidatesAgainUnderTheLock) {
  Blocking b;
  // A key of only spaces is refused by the apply itself, with the locale's empty-key message.
  auto result = b.run(b.input("claude", "  "), "ko");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "API 키가 비어 있습니다");
}

TEST(ExpectedLegacyValues, PerToolAndMergedPreviousFirst) {
  EXPECT_EQ(expected_legacy_values("codex", "e", "k", "m"), (ExpectedValues{{"OPENAI_API_KEY", "k"}}));
  EXPECT_EQ(
      expected_legacy_values("claude", "http://h/v1/", " k", "m "),
      (ExpectedValues{{"ANTHROPIC_AUTH_TOKEN", " k"}, {"ANTHROPIC_BASE_URL", "http://h"}, {"ANTHROPIC_MODEL", "m "}}));
  EXPECT_TRUE(expected_legacy_values("opencode", "e", "k", "m").empty());
  auto merged = merge_expected_values({{"A", "old"}, {"B", "same"}}, {{"A", "new"}, {"B", "same"}, {"C", "c"}});
  EXPECT_EQ(merged, (AcceptedValues{{"A", {"old", "new"}}, {"B", {"same"}}, {"C", {"c"}}}));
}

}  // namespace
}  // namespace tessary
