#include "setup/legacy_env.hpp"

#include <gtest/gtest.h>

#include "setup/claude/claude_env.hpp"
#include "setup/codex/codex_tool.hpp"
#include "support/memory_environment.hpp"

namespace tessary {
namespace {

using testing::MemoryEnvironment;
using Names = std::vector<std::string>;
using namespace std::string_literals;

std::string report_json(const std::optional<EnvCleanupReport>& r) {
  if (!r) return "null";
  JsonOut out;
  write_json(out, *r);
  return out.take();
}

struct CleanupCase {
  const char* name;
  bool claude;  // else the Codex list
  std::map<std::string, std::u16string> present;
  std::optional<AcceptedValues> accepted;  // none: a restore
  const char* report;
  int broadcasts;
  Names notes;  // English
};

TEST(LegacyEnv, ApplyAgainstRestore) {
  const std::string removed_key = "Also removed legacy environment variables: OPENAI_API_KEY.";
  const std::string new_terminal =
      "Previous values may remain in the current session. Open a new terminal or session before starting the CLI.";
  // clang-format off
  const CleanupCase cases[] = {
      {"apply removes the key it set", false, {{"OPENAI_API_KEY", u"sk-new"}},
       AcceptedValues{{"OPENAI_API_KEY", {"sk-old", "sk-new"}}},
       R"({"applied":["OPENAI_API_KEY"],"skipped":[],"failed":[],"target":"HKCU\\Environment"})", 1,
       {removed_key, new_terminal}},
      {"apply keeps a key it cannot prove", false, {{"OPENAI_API_KEY", u"sk-users-own"}},
       AcceptedValues{{"OPENAI_API_KEY", {"sk-new"}}},
       R"({"applied":[],"skipped":["OPENAI_API_KEY"],"failed":[],"target":"HKCU\\Environment"})", 0,
       {"Legacy environment variables were not removed because their values could not be confirmed as "
        "Tessary-owned: OPENAI_API_KEY."}},
      {"empty accepted values prove nothing", false, {{"OPENAI_API_KEY", u""}}, AcceptedValues{},
       R"({"applied":[],"skipped":["OPENAI_API_KEY"],"failed":[],"target":"HKCU\\Environment"})", 0,
       {"Legacy environment variables were not removed because their values could not be confirmed as "
        "Tessary-owned: OPENAI_API_KEY."}},
      {"restore removes whatever the value", false, {{"OPENAI_API_KEY", u"sk-users-own"}}, std::nullopt,
       R"({"applied":["OPENAI_API_KEY"],"skipped":[],"failed":[],"target":"HKCU\\Environment"})", 1,
       {removed_key, new_terminal}},
      {"claude apply: proven base address removed, the user's own key kept", true,
       {{"ANTHROPIC_API_KEY", u"sk-ant-user"}, {"ANTHROPIC_BASE_URL", u"https://gw.example"},
        {"ANTHROPIC_DEFAULT_OPUS_MODEL", u"m"}},
       AcceptedValues{{"ANTHROPIC_BASE_URL", {"https://gw.example"}}, {"ANTHROPIC_AUTH_TOKEN", {"k"}}},
       R"({"applied":["ANTHROPIC_BASE_URL"],"skipped":["ANTHROPIC_API_KEY","ANTHROPIC_DEFAULT_OPUS_MODEL"],"failed":[],"target":"HKCU\\Environment"})",
       1,
       {"Also removed legacy environment variables: ANTHROPIC_BASE_URL.", new_terminal,
        "Legacy environment variables were not removed because their values could not be confirmed as "
        "Tessary-owned: ANTHROPIC_API_KEY, ANTHROPIC_DEFAULT_OPUS_MODEL."}},
      {"claude restore removes every listed name, in list order", true,
       {{"ANTHROPIC_DEFAULT_MODEL", u"x"}, {"ANTHROPIC_API_KEY", u"y"}, {"ANTHROPIC_BASE_URL", u"z"},
        {"UNRELATED", u"w"}},
       std::nullopt,
       R"({"applied":["ANTHROPIC_BASE_URL","ANTHROPIC_API_KEY","ANTHROPIC_DEFAULT_MODEL"],"skipped":[],"failed":[],"target":"HKCU\\Environment"})",
       1,
       {"Also removed legacy environment variables: ANTHROPIC_BASE_URL, ANTHROPIC_API_KEY, "
        "ANTHROPIC_DEFAULT_MODEL.",
        new_terminal}},
      {"nothing present: empty lists, no notes, no broadcast", true, {}, std::nullopt,
       R"({"applied":[],"skipped":[],"failed":[],"target":"HKCU\\Environment"})", 0, {}},
      {"a name stored in another letter case is the same variable", false, {{"openai_api_key", u"k"}},
       AcceptedValues{{"OPENAI_API_KEY", {"k"}}},
       R"({"applied":["OPENAI_API_KEY"],"skipped":[],"failed":[],"target":"HKCU\\Environment"})", 1,
       {removed_key, new_terminal}},
  };
  // clang-format on
  for (const auto& c : cases) {
    MemoryEnvironment env;
    for (const auto& [k, v] : c.present) env.set(k, v);
    std::vector<std::string> notes = {"earlier note"};
    EnvNames names = c.claude ? EnvNames(CLAUDE_ENV_NAMES) : EnvNames(CODEX_ENV_NAMES);
    auto report = c.accepted ? cleanup_legacy_env(names, *c.accepted, notes, true, env)
                             : remove_legacy_env(names, notes, true, env);
    EXPECT_EQ(report_json(report), c.report) << c.name;
    EXPECT_EQ(env.broadcasts, c.broadcasts) << c.name;
    EXPECT_EQ(env.opens, 1) << c.name;
    Names expected = {"earlier note"};
    expected.insert(expected.end(), c.notes.begin(), c.notes.end());
    EXPECT_EQ(notes, expected) << c.name;
    if (report) {
      for (const auto& n : report->applied) EXPECT_FALSE(env.has(n)) << c.name << " " << n;
    }
    EXPECT_TRUE(env.has("UNRELATED") || !c.present.count("UNRELATED")) << c.name;
  }
}

std::vector<uint8_t> utf16le(std::u16string s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) out.push_back(static_cast<uint8_t>(c & 0xFF)), out.push_back(static_cast<uint8_t>(c >> 8));
  return out;
}

TEST(LegacyEnv, ValueTypesAndDecoding) {
  const std::u16string long_text(3000, u'a');
  const struct {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::optional<std::string> text;
  } cases[] = {
      {"REG_SZ with its NUL", kRegSz, utf16le(u"sk-1\0"s), "sk-1"},
      {"REG_SZ without a NUL", kRegSz, utf16le(u"sk-1"s), "sk-1"},
      {"several trailing NULs", kRegSz, utf16le(u"sk-1\0\0\0"s), "sk-1"},
      {"REG_EXPAND_SZ stays unexpanded", kRegExpandSz, utf16le(u"%USERPROFILE%\\k\0"s), "%USERPROFILE%\\k"},
      {"REG_MULTI_SZ lines", kRegMultiSz, utf16le(u"a\0b\0\0"s), "a\nb"},
      {"REG_DWORD is not a text", kRegDword, {1, 0, 0, 0}, std::nullopt},
      {"REG_BINARY is not a text", 3, utf16le(u"sk-1\0"s), std::nullopt},
      {"an odd last byte is dropped", kRegSz, {'k', 0, 'x'}, "k"},
      {"an unpaired surrogate", kRegSz,
       utf16le(u"a\xD800"
               u"b"s),
       "a\xEF\xBF\xBD"
       "b"},
      {"a surrogate pair", kRegSz, utf16le(u"\xD83D\xDE00"s), "\xF0\x9F\x98\x80"},
      {"Korean text", kRegSz, utf16le(u"키\0"s), "키"},
      {"a value longer than the first buffer", kRegSz, utf16le(long_text + u'\0'),
       std::string(long_text.begin(), long_text.end())},
      {"an empty value", kRegSz, {}, ""},
  };
  for (const auto& c : cases) {
    MemoryEnvironment env;
    env.set_bytes("OPENAI_API_KEY", c.type, c.bytes);
    auto key = env.open();
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(read_registry_string(**key, "OPENAI_API_KEY"), c.text) << c.name;
  }
  MemoryEnvironment env;
  auto key = env.open();
  EXPECT_EQ(read_registry_string(**key, "OPENAI_API_KEY"), std::nullopt);

  // A value is compared after decoding: trailing NULs do not make it differ.
  env.set_bytes("OPENAI_API_KEY", kRegSz, utf16le(u"k\0\0"s));
  std::vector<std::string> notes;
  auto r = cleanup_legacy_env(CODEX_ENV_NAMES, {{"OPENAI_API_KEY", {"k"}}}, notes, true, env);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->applied, Names{"OPENAI_API_KEY"});
  // Another type under a listed name is in no list and left alone.
  env.set_bytes("OPENAI_API_KEY", kRegDword, {1, 0, 0, 0});
  r = remove_legacy_env(CODEX_ENV_NAMES, notes, true, env);
  EXPECT_EQ(report_json(r), R"({"applied":[],"skipped":[],"failed":[],"target":"HKCU\\Environment"})");
  EXPECT_TRUE(env.has("OPENAI_API_KEY"));
}

TEST(LegacyEnv, OpenAndDeleteFailuresInBothLanguages) {
  for (bool english : {true, false}) {
    MemoryEnvironment env;
    env.set("OPENAI_API_KEY", u"k");
    env.open_error = "Access is denied. (os error 5)";
    std::vector<std::string> notes;
    ::testing::internal::CaptureStderr();
    auto r = remove_legacy_env(CODEX_ENV_NAMES, notes, english, env);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r);
    EXPECT_EQ(err, "legacy environment cleanup failed: 레지스트리 열기 실패: Access is denied. (os error 5)\n");
    EXPECT_EQ(notes, Names{english ? "Could not clean up legacy environment variables."
                                   : "이전 버전 환경변수 정리에 실패했습니다."});
    EXPECT_EQ(env.broadcasts, 0);
  }

  const struct {
    bool english;
    Names notes;
  } delete_cases[] = {
      {true,
       {"Also removed legacy environment variables: ANTHROPIC_BASE_URL.",
        "Previous values may remain in the current session. Open a new terminal or session before starting the CLI.",
        "Legacy environment variables were not removed because their values could not be confirmed as "
        "Tessary-owned: ANTHROPIC_API_KEY, ANTHROPIC_SMALL_FAST_MODEL.",
        "Could not clean up these legacy environment variables: ANTHROPIC_AUTH_TOKEN, ANTHROPIC_MODEL."}},
      {false,
       {"이전 버전 환경변수 ANTHROPIC_BASE_URL도 함께 제거했습니다.",
        "현재 세션에는 이전 값이 남아 있을 수 있으니 새 터미널/세션을 열어 CLI를 시작하세요.",
        "이전 버전 환경변수 ANTHROPIC_API_KEY, ANTHROPIC_SMALL_FAST_MODEL는 현재 저장된 Tessary 값과 일치하지 "
        "않거나 확인할 수 없어 제거하지 않았습니다.",
        "이전 버전 환경변수 정리 실패: ANTHROPIC_AUTH_TOKEN, ANTHROPIC_MODEL"}},
  };
  for (const auto& c : delete_cases) {
    MemoryEnvironment env;
    env.set("ANTHROPIC_BASE_URL", u"https://gw");
    env.set("ANTHROPIC_AUTH_TOKEN", u"k");
    env.set("ANTHROPIC_API_KEY", u"own");
    env.set("ANTHROPIC_MODEL", u"m");
    env.set("ANTHROPIC_SMALL_FAST_MODEL", u"m");
    env.undeletable = {"anthropic_auth_token", "anthropic_model"};
    std::vector<std::string> notes;
    auto r = cleanup_legacy_env(
        CLAUDE_ENV_NAMES,
        {{"ANTHROPIC_BASE_URL", {"https://gw"}}, {"ANTHROPIC_AUTH_TOKEN", {"k"}}, {"ANTHROPIC_MODEL", {"m"}}}, notes,
        c.english, env);
    EXPECT_EQ(report_json(r),
              R"({"applied":["ANTHROPIC_BASE_URL"],"skipped":["ANTHROPIC_API_KEY","ANTHROPIC_SMALL_FAST_MODEL"],)"
              R"("failed":["ANTHROPIC_AUTH_TOKEN","ANTHROPIC_MODEL"],"target":"HKCU\\Environment"})");
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(env.broadcasts, 1);
    EXPECT_TRUE(env.has("ANTHROPIC_AUTH_TOKEN"));
  }

  // Every deletion failing: nothing removed, so no broadcast.
  MemoryEnvironment env;
  env.set("OPENAI_API_KEY", u"k");
  env.undeletable = {"openai_api_key"};
  std::vector<std::string> notes;
  auto r = remove_legacy_env(CODEX_ENV_NAMES, notes, true, env);
  EXPECT_EQ(report_json(r), R"({"applied":[],"skipped":[],"failed":["OPENAI_API_KEY"],"target":"HKCU\\Environment"})");
  EXPECT_EQ(env.broadcasts, 0);
}

TEST(LegacyEnv, LinuxEnvironmentOpensAndHoldsNothing) {
  std::vector<std::string> notes;
  auto r = remove_legacy_env(CLAUDE_ENV_NAMES, notes, true);
  EXPECT_EQ(report_json(r), R"({"applied":[],"skipped":[],"failed":[],"target":"HKCU\\Environment"})");
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace tessary
