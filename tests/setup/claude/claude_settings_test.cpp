/*
 * Tests the file-writing side of the Claude settings step in temporary profiles:
 * write_claude_settings puts the gateway's env, picker and per-model settings into settings.json
 * and keeps an ownership record beside it, and remove_claude_settings restores the user's values
 * from that record. Profile builds each apply the way the step does, planning limits first and
 * then the picker, and reads both files back. Cases check exact file text, the user's API key and
 * previous picker through sequences of applies, edits and restores, inputs that must leave every
 * file unchanged, rollback after a failed write, a symlinked settings file, and how the settings
 * path is chosen from the environment.
 */
#include "setup/claude/claude_settings.hpp"

#include <gtest/gtest.h>

#include "formats/json_reader.hpp"
#include "support/fault_fs.hpp"
#include "support/model_record.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::file_content;
using testing::TempDir;
using testing::write_file;

// Builds a ModelInfo through the shared test helper, with optional extra fields.
ModelInfo model(std::string id, json fields = json::object()) { return testing::model_record(std::move(id), fields); }

// One user profile with Claude's folder in it.
struct Profile {
  // Each Profile gets its own directory, so cases do not see each other's files.
  TempDir dir;
  fs::path settings() const { return dir / ".claude/settings.json"; }
  // The ownership record lives in the same folder as settings.json.
  fs::path record() const { return dir / ".claude/tessary-model-picker-state.json"; }
  fs::path backup() const { return dir / ".claude/settings.json.tessary.bak"; }

  // beta comes first here, yet the expected picker lists alpha first; alpha's display name becomes
  // its label, while beta's label is its id.
  std::vector<ModelInfo> models = {model("beta"), model("alpha", {{"display_name", "Alpha"}})};

  // Keeps the order the step needs: limits for the selected model, then a picker built for the
  // model the limits say it behaves as, then the write. A picker error returns before any file is
  // touched, and fsys lets a test inject faults.
  Result<ClaudeSettingsWritten> apply(const std::string& selected = "alpha", FileSystem& fsys = system_file_system()) {
    ClaudeLimits limits = plan_claude_limits(selected, models, true);
    auto picker = build_claude_model_picker(selected, models, limits.behaves_as);
    if (!picker) return std::move(picker).take_error();
    return write_claude_settings(settings(), "https://gw.example", "sk-test", selected, *picker, models, limits, fsys);
  }
  // An empty optional means the restore wrote nothing.
  Result<std::optional<WrittenFile>> restore() { return remove_claude_settings(settings()); }

  // value() assumes the file exists and parses.
  json settings_json() const { return read_json(file_content(settings()).value()).value(); }
  json record_json() const { return read_json(file_content(record()).value()).value(); }
  // Writes the document with two-space indentation, as a user's edit would.
  void set_settings(const json& value) const { write_file(settings(), value.dump(2)); }
};

// The picker an apply with these models would generate, for comparison with the record's generated
// field.
json picker_of(const Profile& p, const std::string& selected = "alpha") {
  return build_claude_model_picker(selected, p.models, plan_claude_limits(selected, p.models, true).behaves_as).value();
}

const json kUserPicker = {{"options", json::array({{{"model", "opus"}}})}};

TEST(ClaudeSettings, FirstApplyWritesBothFilesInTheirForms) {
  Profile p;
  // The picker as both files hold it, at the same depth.
  const std::string picker = R"({
    "options": [
      {
        "description": "via Tessary",
        "label": "Alpha",
        "model": "alpha"
      },
      {
        "description": "via Tessary",
        "label": "beta",
        "model": "beta"
      }
    ],
    "replaceBuiltInOptions": true
  })";
  auto written = p.apply();
  ASSERT_TRUE(written) << written.error();
  // The reported path is the display form of the settings path.
  EXPECT_EQ(written->settings.path, display_path(p.settings()));
  // No backup, because there was no file to back up.
  EXPECT_EQ(written->settings.backup, std::nullopt);

  // Keys are sorted, indentation is two spaces, and the text ends with a newline.
  EXPECT_EQ(*file_content(p.settings()), R"({
  "env": {
    "ANTHROPIC_API_KEY": "",
    "ANTHROPIC_AUTH_TOKEN": "sk-test",
    "ANTHROPIC_BASE_URL": "https://gw.example",
    "ANTHROPIC_DEFAULT_FABLE_MODEL": "alpha",
    "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME": "alpha",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL": "alpha",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME": "alpha",
    "ANTHROPIC_DEFAULT_OPUS_MODEL": "alpha",
    "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME": "alpha",
    "ANTHROPIC_DEFAULT_SONNET_MODEL": "alpha",
    "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME": "alpha",
    "ANTHROPIC_MODEL": "alpha",
    "CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP": "1"
  },
  "modelPicker": )" + picker + R"(,
  "modelSettings": {
    "alpha": {
      "effortLevel": "medium"
    },
    "beta": {
      "effortLevel": "medium"
    }
  }
}
)");
  // The record keeps its fields in a fixed order rather than sorted, has no final newline, and its
  // written_env names the empty key and the remap flag, both values written by this apply.
  EXPECT_EQ(*file_content(p.record()), R"({
  "version": 1,
  "previous": null,
  "previous_present": false,
  "generated": )" + picker + R"(,
  "efforts": {
    "generated": {
      "alpha": "medium",
      "beta": "medium"
    }
  },
  "written_settings": ")" + content_hash(*file_content(p.settings())) +
                                           R"(",
  "written_env": {
    "ANTHROPIC_API_KEY": "",
    "CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP": "1"
  }
})");
}

TEST(ClaudeSettings, OtherKeysKeptNonAsciiUnescapedUserApiKeyMovedToTheRecord) {
  Profile p;
  write_file(
      p.settings(),
      R"({"theme":"다크","env":{"ANTHROPIC_API_KEY":"sk-user-own","ANTHROPIC_BASE_URL":"old","X":"1"},"permissions":{"allow":["Bash"]}})");
  auto written = p.apply();
  ASSERT_TRUE(written) << written.error();
  // The settings file existed before the apply, so a backup of it is reported.
  EXPECT_EQ(written->settings.backup, display_path(p.backup()));
  json s = p.settings_json();
  EXPECT_EQ(s["theme"], "다크");
  EXPECT_EQ(s["permissions"], (json{{"allow", {"Bash"}}}));
  EXPECT_EQ(s["env"]["X"], "1");
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "https://gw.example");
  EXPECT_EQ(s["env"]["ANTHROPIC_API_KEY"], "");
  // The user's key left settings.json, and the apply says it keeps that key in the record.
  EXPECT_TRUE(written->keeps_user_api_key);
  // The last field of the record, which only its owner may read.
  EXPECT_EQ(p.record_json()["user_api_key"], "sk-user-own");
  EXPECT_EQ(p.record_json()["user_api_key_present"], true);
  // The record is owner read and write only, since it can hold the user's key.
  EXPECT_EQ(fs::status(p.record()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The non-ASCII theme appears in the file as is, not as escape sequences.
  EXPECT_NE(file_content(p.settings())->find("\"다크\""), std::string::npos);
}

// The user's own ANTHROPIC_API_KEY leaves settings.json on every apply and is
// back after the restore, whatever happened in between; the gateway's own
// key is never put back.
TEST(ClaudeSettings, UserApiKeyKeptAcrossAppliesAndPutBackOnRestore) {
  struct Step {
    enum Kind { Apply, Restore, UserKey, Record } kind;
    std::string value = {};  // Apply: the model; UserKey: env's key; Record: the record's key
  };
  struct Case {
    const char* name;
    std::optional<std::string> initial;  // env.ANTHROPIC_API_KEY before anything
    std::vector<Step> steps;
    std::optional<std::string> after_restore;  // env.ANTHROPIC_API_KEY after a final restore
    // clang-format off
  } cases[] = {
      {"apply, apply with another model, restore", "sk-user-own",
       {{Step::Apply, "alpha"}, {Step::Apply, "beta"}}, "sk-user-own"},
      {"no key of the user's", std::nullopt, {{Step::Apply, "alpha"}, {Step::Apply, "beta"}}, std::nullopt},
      {"a key equal to the gateway key is not kept", "sk-test", {{Step::Apply, "alpha"}}, std::nullopt},
      {"a record holding the gateway key puts nothing back", std::nullopt,
       {{Step::Apply, "alpha"}, {Step::Record, "sk-test"}}, std::nullopt},
      {"a record holding another key puts it back", std::nullopt,
       {{Step::Apply, "alpha"}, {Step::Record, "sk-from-record"}}, "sk-from-record"},
      {"a key set again after an apply replaces the kept one", "sk-first",
       {{Step::Apply, "alpha"}, {Step::UserKey, "sk-second"}, {Step::Apply, "beta"}}, "sk-second"},
      {"the gateway key set after an apply keeps the user's", "sk-user-own",
       {{Step::Apply, "alpha"}, {Step::UserKey, "sk-test"}, {Step::Apply, "alpha"}}, "sk-user-own"},
      {"restored once, then applied and restored again", "sk-user-own",
       {{Step::Apply, "alpha"}, {Step::Restore}, {Step::Apply, "beta"}}, "sk-user-own"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each case starts from a new profile whose env also holds OTHER, so env is never left empty.
    SCOPED_TRACE(c.name);
    Profile p;
    json doc = {{"env", {{"OTHER", "1"}}}};
    if (c.initial) doc["env"]["ANTHROPIC_API_KEY"] = *c.initial;
    p.set_settings(doc);
    for (const auto& step : c.steps) {
      if (step.kind == Step::Apply) {
        auto written = p.apply(step.value);
        ASSERT_TRUE(written) << written.error();
        // After every apply the settings carry the empty key, whichever key came before.
        EXPECT_EQ(p.settings_json()["env"]["ANTHROPIC_API_KEY"], "");
        // The flag follows whether the record holds a user key.
        EXPECT_EQ(written->keeps_user_api_key, p.record_json().contains("user_api_key"));
      } else if (step.kind == Step::Restore) {
        ASSERT_TRUE(p.restore());
      } else if (step.kind == Step::UserKey) {
        json s = p.settings_json();
        s["env"]["ANTHROPIC_API_KEY"] = step.value;
        p.set_settings(s);
      } else {
        json r = p.record_json();
        r["user_api_key"] = step.value;
        write_file(p.record(), r.dump(2));
      }
    }
    auto restored = p.restore();
    ASSERT_TRUE(restored) << restored.error();
    json env = p.settings_json()["env"];
    if (c.after_restore) {
      EXPECT_EQ(env, (json{{"ANTHROPIC_API_KEY", *c.after_restore}, {"OTHER", "1"}}));
    } else {
      EXPECT_EQ(env, (json{{"OTHER", "1"}}));
    }
    EXPECT_FALSE(p.record_json().contains("user_api_key"));  // back in settings.json, not in two places
  }
}

// The key goes back into an `env` the restore would otherwise have removed.
TEST(ClaudeSettings, UserApiKeyRecreatesEnvOnRestore) {
  Profile p;
  p.set_settings({{"env", {{"ANTHROPIC_API_KEY", "sk-user-own"}}}});
  ASSERT_TRUE(p.apply());
  ASSERT_TRUE(p.restore());
  // env is recreated holding only the user's key.
  EXPECT_EQ(p.settings_json(), (json{{"env", {{"ANTHROPIC_API_KEY", "sk-user-own"}}}}));
}

// The record's previous picker across applies, user edits and restores.
TEST(ClaudeSettings, PreviousPickerLifecycle) {
  struct Step {
    enum Kind { Apply, Restore, UserPicker } kind;
    // The picker a UserPicker step sets; null is kept as a JSON null value unless remove_key is
    // set.
    json user_picker = nullptr;  // UserPicker: the value set (discarded: remove the key)
    // Erases modelPicker instead of setting it, which the record tells apart from a null picker.
    bool remove_key = false;
  };
  struct Case {
    const char* name;
    std::optional<json> initial;  // modelPicker before anything; none: no key
    std::vector<Step> steps;
    json previous;  // the record's after the last apply
    bool previous_present;
    std::optional<json> after_restore;  // modelPicker after a final restore; none: no key
  } cases[] = {
      {"no user picker", std::nullopt, {{Step::Apply}}, nullptr, false, std::nullopt},
      {"user picker kept across two applies",
       kUserPicker,
       {{Step::Apply}, {Step::Apply}},
       kUserPicker,
       true,
       kUserPicker},
      {"user changes the picker after an apply",
       kUserPicker,
       {{Step::Apply}, {Step::UserPicker, json{{"q", 1}}}, {Step::Apply}},
       json{{"q", 1}},
       true,
       json{{"q", 1}}},
      {"user picker null", json(nullptr), {{Step::Apply}}, nullptr, true, json(nullptr)},
      {"user removes the picker after an apply",
       kUserPicker,
       {{Step::Apply}, {Step::UserPicker, nullptr, true}, {Step::Apply}},
       nullptr,
       false,
       std::nullopt},
      {"an apply after a restore records the picker then present",
       kUserPicker,
       {{Step::Apply}, {Step::Restore}, {Step::UserPicker, json{{"r", 2}}}, {Step::Apply}},
       json{{"r", 2}},
       true,
       json{{"r", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Profile p;
    json doc = json::object();
    // With no initial picker the key is left out entirely, which differs from the null case.
    if (c.initial) doc["modelPicker"] = *c.initial;
    p.set_settings(doc);
    for (const auto& step : c.steps) {
      if (step.kind == Step::Apply) {
        auto written = p.apply();
        ASSERT_TRUE(written) << written.error();
      } else if (step.kind == Step::Restore) {
        auto restored = p.restore();
        ASSERT_TRUE(restored) << restored.error();
      } else {
        json s = p.settings_json();
        if (step.remove_key)
          s.erase("modelPicker");
        else
          s["modelPicker"] = step.user_picker;
        p.set_settings(s);
      }
    }
    json record = p.record_json();
    EXPECT_EQ(record["previous"], c.previous);
    EXPECT_EQ(record["previous_present"], c.previous_present);
    // The generated picker always matches what this apply builds.
    EXPECT_EQ(record["generated"], picker_of(p));

    auto restored = p.restore();
    ASSERT_TRUE(restored) << restored.error();
    json s = p.settings_json();
    if (c.after_restore) {
      EXPECT_EQ(s.at("modelPicker"), *c.after_restore);
    } else {
      EXPECT_FALSE(s.contains("modelPicker"));
    }
    // env and modelSettings held only values from the apply, so the restore removes both keys.
    EXPECT_FALSE(s.contains("env"));
    EXPECT_FALSE(s.contains("modelSettings"));
    // After a restore the record is reset: no previous, no generated, no efforts and the hash of
    // the restored text.
    EXPECT_EQ(*file_content(p.record()), R"({
  "version": 1,
  "previous": null,
  "previous_present": false,
  "generated": null,
  "efforts": {
    "generated": {}
  },
  "written_settings": ")" + content_hash(*file_content(p.settings())) +
                                             R"("
})");
  }
}

TEST(ClaudeSettings, RestoreKeepsAPickerThatIsNotTheRecordedOne) {
  Profile p;
  ASSERT_TRUE(p.apply());
  json s = p.settings_json();
  // A single changed field is enough for the picker to differ from the generated one.
  s["modelPicker"]["replaceBuiltInOptions"] = false;
  p.set_settings(s);
  ASSERT_TRUE(p.restore());
  json after = p.settings_json();
  // The restore keeps a picker that no longer matches what it generated.
  EXPECT_EQ(after["modelPicker"], s["modelPicker"]);
  EXPECT_FALSE(after.contains("env"));
  // Even so, the record no longer claims a generated picker.
  EXPECT_TRUE(p.record_json()["generated"].is_null());
}

TEST(ClaudeSettings, RestoreEnvKeys) {
  struct Case {
    const char* name;
    json env;        // null: no env
    json env_after;  // null: env removed
  } cases[] = {
      {"default-model patterns and other ANTHROPIC_ keys",
       {{"ANTHROPIC_DEFAULT_MODEL", "m"},
        {"ANTHROPIC_DEFAULT_OPUS_MODEL_NAME", "m"},
        {"ANTHROPIC_CUSTOM_HEADERS", "h"},
        {"ANTHROPIC_DEFAULT_X_MODEL_ID", "k"}},
       {{"ANTHROPIC_CUSTOM_HEADERS", "h"}, {"ANTHROPIC_DEFAULT_X_MODEL_ID", "k"}}},
      // An ANTHROPIC_API_KEY is the user's own unless it is the gateway's token.
      {"the five named keys",
       {{"ANTHROPIC_MODEL", "m"},
        {"ANTHROPIC_API_KEY", "k"},
        {"ANTHROPIC_BASE_URL", "u"},
        {"ANTHROPIC_AUTH_TOKEN", "t"},
        {"ANTHROPIC_SMALL_FAST_MODEL", "s"},
        {"OTHER", "1"}},
       {{"ANTHROPIC_API_KEY", "k"}, {"OTHER", "1"}}},
      {"the gateway's token as ANTHROPIC_API_KEY",
       {{"ANTHROPIC_API_KEY", "t"}, {"ANTHROPIC_AUTH_TOKEN", "t"}, {"OTHER", "1"}},
       {{"OTHER", "1"}}},
      {"only gateway keys: env goes", {{"ANTHROPIC_BASE_URL", "u"}}, nullptr},
      {"an empty env stays", json::object(), json::object()},
  };
  // The same env rules must hold whether or not an apply left a record first; set_settings then
  // overwrites the applied text.
  for (bool with_record : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_record ? ", with a record" : ", no record"));
      Profile p;
      if (with_record) {
        ASSERT_TRUE(p.apply());
      }
      // A key outside env, which every case expects to survive.
      json doc = {{"k", 1}};
      if (!c.env.is_null()) doc["env"] = c.env;
      p.set_settings(doc);
      auto restored = p.restore();
      ASSERT_TRUE(restored) << restored.error();
      // Every case here expects the restore to write.
      ASSERT_TRUE(*restored);
      json expected = {{"k", 1}};
      // A null env_after means env is dropped once the restore empties it, while an env that was
      // already empty stays.
      if (!c.env_after.is_null()) expected["env"] = c.env_after;
      EXPECT_EQ(p.settings_json(), expected);
    }
  }
}

TEST(ClaudeSettings, RestoreWithoutSettingsFileTouchesNothing) {
  Profile p;
  // A record that does not parse, which the restore must not read or change when there is no
  // settings file.
  write_file(p.record(), "not even json");
  auto restored = p.restore();
  ASSERT_TRUE(restored) << restored.error();
  // An empty optional: nothing was written.
  EXPECT_FALSE(*restored);
  EXPECT_EQ(file_content(p.record()), "not even json");
  EXPECT_FALSE(fs::exists(p.settings()));
}

TEST(ClaudeSettings, BlankSettingsFile) {
  {
    Profile p;
    // Whitespace, including an ideographic space, counts as a blank file, which the apply treats
    // as an empty document.
    write_file(p.settings(), " \n\t\u3000");
    auto written = p.apply();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(p.settings_json()["env"]["ANTHROPIC_MODEL"], "alpha");
  }
  {
    Profile p;
    write_file(p.settings(), " \n");
    auto restored = p.restore();
    ASSERT_TRUE(restored) << restored.error();
    // A blank file is restored to an empty object, with the blank text saved in the backup.
    EXPECT_EQ(file_content(p.settings()), "{}\n");
    EXPECT_EQ((*restored)->backup, display_path(p.backup()));
    EXPECT_EQ(file_content(p.backup()), " \n");
    // Reset, knowing the text it wrote: an apply then keeps " \n" in the backup.
    EXPECT_TRUE(p.record_json()["generated"].is_null());
    EXPECT_EQ(p.record_json()["written_settings"], content_hash("{}\n"));
    ASSERT_TRUE(p.apply());
    // The backup still holds the blank text and not the restore's own output.
    EXPECT_EQ(file_content(p.backup()), " \n");
  }
}

TEST(ClaudeSettings, ApplyThatChangesNothingWritesNothing) {
  Profile p;
  write_file(p.settings(), R"({"modelPicker":{"mine":true}})");
  // The first apply creates the backup and a record naming the user's picker as previous.
  ASSERT_TRUE(p.apply());
  auto stamp = [](const fs::path& f) { return fs::last_write_time(f); };
  // Write times of both files, to show that the second apply rewrites neither.
  auto settings_time = stamp(p.settings()), record_time = stamp(p.record());
  std::string backup = *file_content(p.backup());
  auto again = p.apply();
  ASSERT_TRUE(again) << again.error();
  // No backup is reported when nothing is written.
  EXPECT_EQ(again->settings.backup, std::nullopt);
  EXPECT_EQ(stamp(p.settings()), settings_time);
  EXPECT_EQ(stamp(p.record()), record_time);
  EXPECT_EQ(file_content(p.backup()), backup);
  // The user's picker is still recorded as previous.
  EXPECT_EQ(p.record_json()["previous"], (json{{"mine", true}}));
}

// Files that stop both the apply and the restore before anything is written.
TEST(ClaudeSettings, InvalidFilesStopApplyAndRestore) {
  struct Case {
    const char* name;
    // nullopt means no settings file is created.
    std::optional<std::string> settings;
    // nullopt means no record file is created; the modelSettings case needs a record with
    // generated efforts to reach its error.
    std::optional<std::string> record;
    const char* error;
  } cases[] = {
      {"settings not JSON", "{\"env\": {,}}", std::nullopt, "Claude settings.json 파싱 실패: "},
      {"settings root an array", "[1]", std::nullopt, "Claude settings.json 최상위가 객체가 아닙니다"},
      {"env a string", R"({"env":"x"})", std::nullopt, "Claude settings.json의 env가 객체가 아닙니다"},
      {"modelSettings an array", R"({"modelSettings":[]})",
       R"({"version":1,"previous_present":false,"efforts":{"generated":{"a":"low"}}})",
       "Claude modelSettings must be an object"},
      {"empty record", "{}", "", "Invalid Tessary Claude model picker ownership file"},
      {"blank record", "{}", "  \n", "Invalid Tessary Claude model picker ownership file"},
      {"record with an extra key", "{}", R"({"version":1,"previous_present":false,"extra":0})",
       "Invalid Tessary Claude model picker ownership file"},
      {"record without previous_present", "{}", R"({"version":1})",
       "Invalid Tessary Claude model picker ownership file"},
      {"record version 2", "{}", R"({"version":2,"previous_present":false})",
       "Unsupported Claude model picker ownership version"},
  };
  for (const auto& c : cases) {
    for (bool apply : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (apply ? ", apply" : ", restore"));
      Profile p;
      if (c.settings) write_file(p.settings(), *c.settings);
      if (c.record) write_file(p.record(), *c.record);
      std::string error;
      if (apply) {
        auto written = p.apply();
        if (!written) error = written.error();
      } else {
        auto restored = p.restore();
        if (!restored) error = restored.error();
      }
      // The error must be present and start with the expected text.
      EXPECT_TRUE(!error.empty() && error.starts_with(c.error)) << error;
      // Both files keep their exact text, or stay absent.
      EXPECT_EQ(file_content(p.settings()), c.settings);
      EXPECT_EQ(file_content(p.record()), c.record);
      // No backup is made before the error.
      EXPECT_FALSE(fs::exists(p.backup()));
    }
  }
}

TEST(ClaudeSettings, ParseErrorCarriesPositionButNoContent) {
  auto parsed = parse_claude_settings("{\n  \"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"sk-secret\" x}\n}");
  ASSERT_FALSE(parsed);
  EXPECT_TRUE(parsed.error().starts_with("Claude settings.json 파싱 실패: ")) << parsed.error();
  // The message points to the line and column of the error.
  EXPECT_NE(parsed.error().find(" at line 2 column "), std::string::npos) << parsed.error();
  // No value from the file's text appears in the message.
  EXPECT_EQ(parsed.error().find("sk-secret"), std::string::npos);
}

TEST(ClaudeSettings, RecordForms) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
    json previous = nullptr;
    bool previous_present = false;
    // The record's efforts.generated map.
    std::map<std::string, json> efforts = {};
    // nullopt means no user key; without user_api_key_present only a string key counts and a null
    // means none, while with the flag a key of any type, null included, counts, and a flag without
    // the key is invalid.
    std::optional<json> user_api_key = std::nullopt;
  } cases[] = {
      {"keys in any order, previous and generated absent", R"({"previous_present":true,"version":1})", true, nullptr,
       true},
      {"efforts members other than generated ignored",
       R"({"version":1,"previous_present":false,"efforts":{"generated":{"a":"low","b":3},"other":1}})",
       true,
       nullptr,
       false,
       {{"a", "low"}, {"b", 3}}},
      {"array of four", R"([1, {"p":1}, true, null])", true, json{{"p", 1}}, true},
      {"array of five", R"([1, null, false, null, {"generated":{"x":"high"}}])", true, nullptr, false, {{"x", "high"}}},
      {"array of six with the user's key",
       R"([1, null, false, null, {"generated":{}}, "sk-own"])",
       true,
       nullptr,
       false,
       {},
       "sk-own"},
      {"user key null", R"({"version":1,"previous_present":false,"user_api_key":null})", true},
      {"an older record's user key not a text", R"({"version":1,"previous_present":false,"user_api_key":1})", false},
      {"user key of any type with its flag",
       R"({"version":1,"previous_present":false,"user_api_key":12345,"user_api_key_present":true})",
       true,
       nullptr,
       false,
       {},
       json(12345)},
      {"user key null with its flag",
       R"({"version":1,"previous_present":false,"user_api_key":null,"user_api_key_present":true})",
       true,
       nullptr,
       false,
       {},
       json(nullptr)},
      {"flag false: no user key", R"({"version":1,"previous_present":false,"user_api_key_present":false})", true},
      {"flag without the key", R"({"version":1,"previous_present":false,"user_api_key_present":true})", false},
      {"written hash", R"({"version":1,"previous_present":false,"written_settings":"ab"})", true},
      {"written hash not a text", R"({"version":1,"previous_present":false,"written_settings":1})", false},
      {"array of three", R"([1, null, false])", false},
      {"array of six", R"([1, null, false, null, {"generated":{}}, 0])", false},
      {"array of seven", R"([1, null, false, null, {"generated":{}}, null, null])", false},
      {"efforts without generated", R"({"version":1,"previous_present":false,"efforts":{}})", false},
      {"efforts generated not an object", R"({"version":1,"previous_present":false,"efforts":{"generated":[]}})",
       false},
      {"version as a float", R"({"version":1.0,"previous_present":false})", false},
      {"version negative", R"({"version":-1,"previous_present":false})", false},
      {"version above 32 bits", R"({"version":4294967297,"previous_present":false})", false},
      {"previous_present not a boolean", R"({"version":1,"previous_present":1})", false},
      {"a repeated key", R"({"version":1,"previous_present":false,"previous_present":true})", false},
      {"root a string", R"("x")", false},
  };
  // The array form holds four, five or six items, the fifth being efforts and the sixth a text
  // key; the version must be a non-negative integer within 32 bits, and repeated keys are
  // rejected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = parse_picker_state(c.text);
    ASSERT_EQ(state.ok(), c.valid) << (state ? "" : state.error());
    if (!c.valid) {
      // Every invalid form gives one and the same message.
      EXPECT_EQ(state.error(), "Invalid Tessary Claude model picker ownership file");
      continue;
    }
    EXPECT_EQ(state->version, 1u);
    EXPECT_EQ(state->previous, c.previous);
    EXPECT_EQ(state->previous_present, c.previous_present);
    EXPECT_EQ(state->efforts.generated, c.efforts);
    EXPECT_EQ(state->user_api_key, c.user_api_key);
  }
}

TEST(ClaudeSettings, FailedSettingsWriteRollsBackTheRecord) {
  Profile p;
  // A picker of the user's own, so that the record has a previous picker to keep.
  write_file(p.settings(), R"({"modelPicker":"mine"})");
  ASSERT_TRUE(p.apply("beta"));
  std::string settings = *file_content(p.settings()), record = *file_content(p.record());

  testing::FaultyFileSystem faulty;
  // Fails only the rename onto settings.json with EIO, after the new text has been prepared.
  faulty.fault = [](std::string_view op, const fs::path& path) {
    return op == "rename" && path.filename() == "settings.json" ? EIO : 0;
  };
  auto written = p.apply("alpha", faulty);
  ASSERT_FALSE(written);
  // Both files keep their text from before the failed apply, so the record written for it was put
  // back.
  EXPECT_EQ(file_content(p.settings()), settings);
  EXPECT_EQ(file_content(p.record()), record);
}

TEST(ClaudeSettings, LinkedSettingsFileWrittenAtItsTargetRecordBesideTheLink) {
  Profile p;
  TempDir elsewhere;
  write_file(elsewhere / "real.json", R"({"k":1})");
  fs::create_directories(p.settings().parent_path());
  fs::create_symlink(elsewhere / "real.json", p.settings());
  ASSERT_TRUE(p.apply());
  // The link itself stays a link.
  EXPECT_TRUE(fs::is_symlink(p.settings()));
  // The target was written through the link and keeps its own keys.
  EXPECT_EQ(read_json(*file_content(elsewhere / "real.json")).value()["k"], 1);
  // The record goes beside the link, not beside its target.
  EXPECT_TRUE(fs::exists(p.record()));
  EXPECT_FALSE(fs::exists(elsewhere / "tessary-model-picker-state.json"));
}

// settings.json in CLAUDE_CONFIG_DIR when it is set and not empty (Claude
// Code then reads ~/.claude/settings.json no more), else in ~/.claude.
TEST(ClaudeSettings, PathsBesideTheConfiguredSettingsPath) {
  // The record path is the settings path's folder with the record's file name.
  EXPECT_EQ(picker_state_path("/h/.claude/settings.json"), fs::path("/h/.claude/tessary-model-picker-state.json"));
  TempDir dir;
  const char* old = std::getenv("HOME");
  std::string saved = old ? old : "";
  // HOME points at a temporary folder; its old value is saved so it can be set back.
  setenv("HOME", dir.path().c_str(), 1);
  const struct {
    const char* config_dir;  // null: unset
    std::string settings;
  } cases[] = {
      {nullptr, dir.path().string() + "/.claude/settings.json"},
      {"", dir.path().string() + "/.claude/settings.json"},
      {"/elsewhere/claude", "/elsewhere/claude/settings.json"},
  };
  for (const auto& c : cases) {
    // Sets or unsets CLAUDE_CONFIG_DIR for this case; an empty value counts as unset.
    if (c.config_dir) {
      setenv("CLAUDE_CONFIG_DIR", c.config_dir, 1);
    } else {
      unsetenv("CLAUDE_CONFIG_DIR");
    }
    auto path = claude_settings_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->string(), c.settings);
  }
  // Puts the environment back for later tests.
  unsetenv("CLAUDE_CONFIG_DIR");
  if (old) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace tessary
