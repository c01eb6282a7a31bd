// The apply's save rule: the key first, then the entered values over what
// the settings file holds.
#include "setup/save_input.hpp"

#include <gtest/gtest.h>

#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"
#include "support/keyring.hpp"
#include "support/memory_credentials.hpp"
#include "support/settings_home.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::file_content;
using testing::SettingsFile;
using testing::write_file;

// Every input carries the same endpoint and a false requiresOpenaiAuth option, which is why those
// values appear in each expected file; the key defaults to "sk-1", the value later checked in the
// store.
SetupInput input(const char* tool, const char* model, const char* key = "sk-1") {
  SetupInput in;
  in.tool = tool;
  in.endpoint = "https://gw.example/v1";
  in.apiKey = key;
  in.model = model;
  in.options["requiresOpenaiAuth"] = false;
  return in;
}

TEST_F(SettingsFile, PersistSetupInputKeepsWhatItDoesNotSet) {
  testing::MemoryCredentials store;
  // The file starts with a claude model c1, an MCP pair and an unknown "extra" key, so the save
  // must show which of these survive.
  write_file(file(), R"({"tool":"claude","model":"c1","mcpTool":"codex","mcpEndpoint":"https://mcp","extra":1})");
  std::vector<std::string> notes;
  persist_setup_input(input("opencode", "o1"), notes, true, store);
  EXPECT_TRUE(notes.empty());
  // Saving opencode with o1 adds o1 to the per-tool models map beside claude's c1, keeps the MCP
  // values and drops "extra".
  EXPECT_EQ(
      answer(),
      R"({"tool":"opencode","endpoint":"https://gw.example/v1","model":"o1","models":{"claude":"c1","opencode":"o1"},"requiresOpenaiAuth":false,"mcpTool":"codex","mcpEndpoint":"https://mcp"})");
  EXPECT_EQ(file_content(file())->find("extra"), std::string::npos);
  EXPECT_EQ(api_key_entry(store)->load().value(), "sk-1");

  // A second save for the same tool replaces only opencode's entry in the map (o1 to o2) and
  // overwrites the stored key with sk-2.
  persist_setup_input(input("opencode", "o2", "sk-2"), notes, true, store);
  EXPECT_EQ(load_app_settings()->models, (std::map<std::string, std::string>{{"claude", "c1"}, {"opencode", "o2"}}));
  EXPECT_EQ(api_key_entry(store)->load().value(), "sk-2");

  // A file that cannot be read is replaced by defaults plus the new values.
  write_file(file(), "\xff");
  // The single byte 0xff cannot be read as settings, yet no note is added, and the models map then
  // holds only codex while the MCP fields fall back to empty.
  persist_setup_input(input("codex", "x"), notes, true, store);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(
      answer(),
      R"({"tool":"codex","endpoint":"https://gw.example/v1","model":"x","models":{"codex":"x"},"requiresOpenaiAuth":false,"mcpTool":"","mcpEndpoint":""})");
}

TEST_F(SettingsFile, PersistFailuresBecomeANoteAndAStandardErrorLine) {
  const struct {
    bool english;
    const char* note;
  } languages[] = {
      {true, "Settings were applied, but the entered values could not be saved. Apply the settings again."},
      {false, "설정 파일은 적용했지만 입력값 저장에 실패했습니다. 다시 적용해 주세요."},
  };
  for (const auto& lang : languages) {
    // The store fails: nothing is saved at all.
    testing::MemoryCredentials store;
    // With the store failing, the key cannot be saved; because the key is saved first, the
    // settings file is never touched and keeps its original text.
    store.failure = "The keyring is locked";
    write_file(file(), R"({"tool":"claude"})");
    // The note is appended after what is already there, so "first" must stay in front.
    std::vector<std::string> notes = {"first"};
    ::testing::internal::CaptureStderr();
    persist_setup_input(input("codex", "x"), notes, lang.english, store);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "persist setup input failed: The keyring is locked\n");
    EXPECT_EQ(notes, (std::vector<std::string>{"first", lang.note}));
    EXPECT_EQ(file_content(file()), R"({"tool":"claude"})");

    // The settings cannot be saved: the key is saved, the file stays.
    store.failure.reset();
    // A regular file placed where the settings folder should be makes creating that folder fail
    // with "Not a directory"; that error text comes from the settings code as it is, whatever the
    // language flag.
    fs::remove_all(home_ / "config");
    write_file(home_ / "config/tessary-tool", "blocked");
    notes.clear();
    ::testing::internal::CaptureStderr();
    persist_setup_input(input("codex", "x"), notes, lang.english, store);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "persist setup input failed: " + (home_ / "config/tessary-tool").native() +
                  " 생성 실패: Not a directory (os error 20)\n");
    EXPECT_EQ(notes, std::vector<std::string>{lang.note});
    // The key was saved before the settings write failed, so it is still in the store.
    EXPECT_EQ(api_key_entry(store)->load().value(), "sk-1");
    // Removing the blocking file lets the next language's pass write its settings file again.
    fs::remove_all(home_ / "config");
  }
}

// Without a store argument the key goes to the process keyring, so the test needs that keyring
// ready and reads the key back through load_saved_key.
TEST_F(SettingsFile, PersistSavesTheKeyInTheRealKeyring) {
  ASSERT_TRUE(testing::process_keyring().ready());
  std::vector<std::string> notes;
  persist_setup_input(input("claude", "m", "sk-real"), notes, true);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(load_saved_key().value(), "sk-real");
  EXPECT_EQ(load_app_settings()->tool, "claude");
}

}  // namespace
}  // namespace tessary
