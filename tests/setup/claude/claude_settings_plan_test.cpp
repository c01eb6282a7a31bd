// The Claude step's plans: from the texts read to the texts to write, with no
// file in between.
#include <gtest/gtest.h>

#include "formats/json_reader.hpp"
#include "setup/claude/claude_settings.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// UTF-8 byte order mark; the BOM test expects both the apply and the restore to keep it at the
// front of the text they plan.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The picker that every plan_apply passes in; each apply case expects it back both as the
// settings' modelPicker and as the record's generated picker.
const json kPicker = {{"options", json::array({{{"model", "alpha"}}})}, {"replaceBuiltInOptions", true}};
// A picker of the user's own, distinct from kPicker, used to see what the record keeps as
// previous.
const json kUserPicker = {{"options", json::array({{{"model", "opus"}}})}};
// An empty model list, shared by every plan in this file.
const std::vector<ModelInfo> kNoModels;

using RecordRead = Result<std::optional<std::string>>;
// A read that succeeded and found no record file: the Result holds an empty optional, unlike an
// error Result, which ErrorsInTheirOrder uses for a record that cannot be read.
const RecordRead kNoRecord = std::optional<std::string>();
// Wraps record text as if it had been read from the record file.
RecordRead record_of(std::string text) { return std::optional<std::string>(std::move(text)); }

// Plans an apply from texts alone, with token sk-gw, selected model alpha, kPicker, no models and
// default limits; the cases rely on this token, since a settings ANTHROPIC_API_KEY equal to it is
// not counted as the user's.
Result<ClaudeSettingsPlan> plan_apply(std::string_view settings, const RecordRead& record = kNoRecord) {
  return plan_claude_settings({settings, record}, {"https://gw.example", "sk-gw", "alpha", kPicker, kNoModels, {}});
}

// Parses planned text for comparison, skipping a leading BOM so BOM-prefixed output still compares
// as JSON; value() assumes the text parses.
json parsed(std::string_view text) { return read_json(text, {.skip_bom = true}).value(); }

// The record a restore leaves: nothing applied, the text written named.
json reset_record(const std::string& settings) {
  // written_settings carries content_hash of the text, which is how a later plan recognises that
  // text as one it wrote and reports the hash in ours.
  return {{"version", 1},
          {"previous", nullptr},
          {"previous_present", false},
          {"generated", nullptr},
          {"efforts", {{"generated", json::object()}}},
          {"written_settings", content_hash(settings)}};
}

TEST(ClaudeSettingsPlan, FirstApplyOnNoFile) {
  // An empty settings text, as for a missing file.
  auto plan = plan_apply("");
  ASSERT_TRUE(plan) << plan.error();
  json model_env = json::object();
  // Every key in kClaudeModelEnvKeys points at the selected model.
  for (auto key : kClaudeModelEnvKeys) model_env[std::string(key)] = "alpha";
  json env = model_env;
  env["ANTHROPIC_BASE_URL"] = "https://gw.example";
  env["ANTHROPIC_AUTH_TOKEN"] = "sk-gw";
  // An empty key: Claude Code would send one from the shell's environment.
  env["ANTHROPIC_API_KEY"] = "";
  // The whole document must be exactly env and modelPicker: with no limits and no models, nothing
  // else is added.
  EXPECT_EQ(parsed(plan->settings), (json{{"env", env}, {"modelPicker", kPicker}}));
  // The planned text ends with a newline after the closing brace.
  EXPECT_TRUE(plan->settings.ends_with("}\n"));
  json record = reset_record(plan->settings);
  // A first apply's record differs from a reset one in the generated picker and in written_env,
  // which names the empty key this apply wrote so that a later apply does not take it for the
  // user's own empty key.
  record["generated"] = kPicker;
  record["written_env"] = {{"ANTHROPIC_API_KEY", ""}};
  EXPECT_EQ(parsed(plan->record), record);
  // No record was read, so there is no earlier hash to report.
  EXPECT_TRUE(plan->ours.empty());
  // There was no key of the user's to move into the record.
  EXPECT_FALSE(plan->keeps_user_api_key);
}

TEST(ClaudeSettingsPlan, ApplyCases) {
  const std::string picker = kPicker.dump();
  // Each case gives settings and record texts and the expected record fields; the array case feeds
  // a record in its positional form of version, previous, previous_present and generated.
  struct Case {
    const char* name;
    std::string settings;
    RecordRead record;
    // The previous picker the record must carry after the plan.
    json previous = nullptr;  // the record's previous picker, with previous_present
    bool previous_present = false;
    // The record's user_api_key after the plan; nullopt means the field must be absent, not null.
    std::optional<json> user_key = std::nullopt;
    // Hashes that plan->ours must report as texts this tool wrote, taken from the record read.
    std::vector<std::string> ours = {};
  } cases[] = {
      {"user's own key moves to the record", R"({"env":{"ANTHROPIC_API_KEY":"sk-own"}})", kNoRecord, nullptr, false,
       json("sk-own")},
      {"a key of any type is the user's", R"({"env":{"ANTHROPIC_API_KEY":7}})", kNoRecord, nullptr, false, json(7)},
      {"the gateway's key is not the user's", R"({"env":{"ANTHROPIC_API_KEY":"sk-gw"}})", kNoRecord},
      {"the user's own empty key is theirs", R"({"env":{"ANTHROPIC_API_KEY":""}})", kNoRecord, nullptr, false,
       json("")},
      {"the empty key the last apply wrote is not", R"({"env":{"ANTHROPIC_API_KEY":""}})",
       record_of(R"({"version":1,"previous_present":false,"written_env":{"ANTHROPIC_API_KEY":""}})")},
      {"user's picker recorded", R"({"modelPicker":)" + kUserPicker.dump() + "}", kNoRecord, kUserPicker, true},
      {"our picker keeps the recorded previous one", R"({"modelPicker":)" + picker + "}",
       record_of(R"({"version":1,"previous":)" + kUserPicker.dump() + R"(,"previous_present":true,"generated":)" +
                 picker + "}"),
       kUserPicker, true},
      {"a picker changed since becomes the previous one", R"({"modelPicker":{"mine":1}})",
       record_of(R"({"version":1,"previous":null,"previous_present":false,"generated":)" + picker + "}"),
       json{{"mine", 1}}, true},
      {"array record of before the keys", R"({"modelPicker":)" + picker + "}",
       record_of("[1," + kUserPicker.dump() + ",true," + picker + "]"), kUserPicker, true},
      {"older record's key kept without a flag", "{}",
       record_of(R"({"version":1,"previous":null,"previous_present":false,"generated":null,"user_api_key":"sk-old"})"),
       nullptr, false, json("sk-old")},
      {"a new own key replaces the recorded one", R"({"env":{"ANTHROPIC_API_KEY":"sk-new"}})",
       record_of(R"({"version":1,"previous_present":false,"user_api_key":"sk-old","user_api_key_present":true})"),
       nullptr, false, json("sk-new")},
      {"a recorded key that is the gateway's goes", "{}",
       record_of(R"({"version":1,"previous_present":false,"user_api_key":"sk-gw","user_api_key_present":true})")},
      {"the text written last is ours",
       "{}",
       record_of(R"({"version":1,"previous_present":false,"written_settings":"abc"})"),
       nullptr,
       false,
       std::nullopt,
       {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_apply(c.settings, c.record);
    ASSERT_TRUE(plan) << plan.error();
    json settings = parsed(plan->settings), record = parsed(plan->record);
    // Whatever key the settings held, the planned settings always carry an empty
    // ANTHROPIC_API_KEY.
    EXPECT_EQ(settings["env"]["ANTHROPIC_API_KEY"], "");
    EXPECT_EQ(settings["modelPicker"], kPicker);
    EXPECT_EQ(record["previous"], c.previous);
    EXPECT_EQ(record["previous_present"], c.previous_present);
    EXPECT_EQ(record["generated"], kPicker);
    // Compares presence as well as value, so a stored null key and an absent key are told apart.
    EXPECT_EQ(record.contains("user_api_key") ? std::optional<json>(record["user_api_key"]) : std::nullopt, c.user_key);
    // The flag follows exactly whether a user key went into the record.
    EXPECT_EQ(plan->keeps_user_api_key, c.user_key.has_value());
    // Each plan records the hash of the very settings text it plans to write.
    EXPECT_EQ(record["written_settings"], content_hash(plan->settings));
    EXPECT_EQ(plan->ours, c.ours);
  }
}

TEST(ClaudeSettingsPlan, ByteOrderMarkAndOtherKeysKept) {
  std::string old_text = std::string(kBom) + R"({"theme":"dark","env":{"FOO":"1"}})";
  auto applied = plan_apply(old_text);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->settings.starts_with(kBom));
  EXPECT_EQ(parsed(applied->settings)["theme"], "dark");
  EXPECT_EQ(parsed(applied->settings)["env"]["FOO"], "1");
  // Feeds the apply's own outputs straight into the removal plan, as a restore right after the
  // apply would.
  auto restored = plan_claude_settings_removal({applied->settings, record_of(applied->record)});
  // The outer Result must succeed and the inner optional must hold a plan, since there is
  // something to undo.
  ASSERT_TRUE(restored && *restored);
  EXPECT_TRUE((*restored)->settings.starts_with(kBom));
  // The restored document equals the original, so env keeps FOO alone and the gateway keys are
  // gone.
  EXPECT_EQ(parsed((*restored)->settings), parsed(old_text));
}

TEST(ClaudeSettingsPlan, RestoreCases) {
  // What an apply leaves over the user's own key, picker and keys.
  const std::string user_settings = R"({"env":{"ANTHROPIC_API_KEY":"sk-own","FOO":"1"},"modelPicker":)" +
                                    kUserPicker.dump() + R"(,"theme":"dark"})";
  // An apply over settings holding the user's key, picker and other keys, whose outputs the first
  // two cases restore from.
  auto applied = plan_apply(user_settings);
  ASSERT_TRUE(applied) << applied.error();
  json edited = parsed(applied->settings);
  // Changes the user makes after the apply, to check that a restore does not overwrite them.
  edited["env"]["ANTHROPIC_API_KEY"] = "sk-since";
  edited["modelPicker"] = {{"mine", 1}};
  // The applied text's hash, which the record's written_settings holds, so every case restoring
  // with that record reports it, edited text included.
  const std::vector<std::string> applied_ours = {content_hash(applied->settings)};

  struct Case {
    const char* name;
    std::string settings;
    RecordRead record;
    std::optional<json> restored;  // nothing: both files left alone
    // Hashes expected in ours; empty when no record was read.
    std::vector<std::string> ours = {};
  } cases[] = {
      {"the user's values back", applied->settings, record_of(applied->record), parsed(user_settings), applied_ours},
      {"values the user set since stay", edited.dump(), record_of(applied->record),
       json{{"env", {{"ANTHROPIC_API_KEY", "sk-since"}, {"FOO", "1"}}},
            {"modelPicker", {{"mine", 1}}},
            {"theme", "dark"}},
       applied_ours},
      {"nothing of ours and no record", "{\n  \"theme\": \"dark\"\n}\n", kNoRecord, std::nullopt},
      {"nothing of ours in another layout", R"({"theme":"dark"})", kNoRecord, json{{"theme", "dark"}}},
      {"our keys without a record",
       R"({"env":{"ANTHROPIC_BASE_URL":"x","ANTHROPIC_AUTH_TOKEN":"t","ANTHROPIC_API_KEY":"t","FOO":"1"}})", kNoRecord,
       json{{"env", {{"FOO", "1"}}}}},
      {"a user's key beside no token stays", "{\n  \"env\": {\n    \"ANTHROPIC_API_KEY\": \"sk-own\"\n  }\n}\n",
       kNoRecord, std::nullopt},
      {"an env left empty goes", R"({"env":{"ANTHROPIC_MODEL":"m"},"theme":"dark"})", kNoRecord,
       json{{"theme", "dark"}}},
      {"a blank file", " \n", kNoRecord, json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_claude_settings_removal({c.settings, c.record});
    ASSERT_TRUE(plan) << plan.error();
    // The two "nothing of ours" cases show the rule: the same content already in the two-space
    // layout gives no plan, while a compact layout gives one, so the decision follows the text and
    // not only the keys.
    ASSERT_EQ(plan->has_value(), c.restored.has_value());
    if (!*plan) continue;
    EXPECT_EQ(parsed((*plan)->settings), *c.restored);
    // Every restore leaves a reset record holding the hash of the text it writes.
    EXPECT_EQ(parsed((*plan)->record), reset_record((*plan)->settings));
    EXPECT_EQ((*plan)->ours, c.ours);
    // A restore never keeps a user key in the record, since it goes back into the settings.
    EXPECT_FALSE((*plan)->keeps_user_api_key);
  }
}

// Claude Code's own variables and the windows are the user's where the user
// set them: an apply that replaces a variable keeps the user's value, one
// that no longer needs it gives it back, and the restore takes back only
// what still holds our value.
TEST(ClaudeSettingsPlan, OwnVariablesAndWindowsComeBackAsTheUserHadThem) {
  // Limits that replace the output-token variable, add a context variable and give alpha and beta
  // compact windows.
  ClaudeLimits with_limits;
  with_limits.env = {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "8192"}, {"CLAUDE_CODE_MAX_CONTEXT_TOKENS", "32000"}};
  with_limits.compact_windows = {{"alpha", 128000}, {"beta", 200000}};
  ClaudeLimits without;
  // Limits for the second apply: only the output variable, at a new value, and no windows.
  without.env = {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "4096"}};
  auto apply = [&](const std::string& settings, const RecordRead& record, const ClaudeLimits& limits) {
    return plan_claude_settings({settings, record},
                                {"https://gw.example", "sk-gw", "alpha", kPicker, kNoModels, limits})
        .value();
  };
  // The user set the output variable, an effort level that no limit touches, and beta's window.
  const std::string user = R"({"env":{"CLAUDE_CODE_MAX_OUTPUT_TOKENS":"2000","CLAUDE_CODE_EFFORT_LEVEL":"low"},)"
                           R"("modelSettings":{"beta":{"autoCompactWindow":150000}}})";

  auto first = apply(user, kNoRecord, with_limits);
  json s = parsed(first.settings);
  EXPECT_EQ(s["env"]["CLAUDE_CODE_MAX_OUTPUT_TOKENS"], "8192");
  EXPECT_EQ(s["env"]["CLAUDE_CODE_MAX_CONTEXT_TOKENS"], "32000");
  EXPECT_EQ(s["env"]["CLAUDE_CODE_EFFORT_LEVEL"], "low");  // not ours to set this time
  // alpha gets its window from the limits, while beta keeps the user's 150000 instead of the
  // limits' 200000.
  EXPECT_EQ(s["modelSettings"],
            (json{{"alpha", {{"autoCompactWindow", 128000}}}, {"beta", {{"autoCompactWindow", 150000}}}}));
  // Only the variable the apply overwrote is saved as the user's; the effort level, left alone, is
  // not recorded.
  EXPECT_EQ(parsed(first.record)["user_env"], (json{{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "2000"}}));

  // Applied again: the user's 2000 is still the one kept, and the context
  // variable, no longer needed, goes.
  auto second = apply(first.settings, record_of(first.record), without);
  s = parsed(second.settings);
  EXPECT_EQ(s["env"]["CLAUDE_CODE_MAX_OUTPUT_TOKENS"], "4096");
  EXPECT_FALSE(s["env"].contains("CLAUDE_CODE_MAX_CONTEXT_TOKENS"));
  // alpha's window, which only we set, is withdrawn once the limits no longer give it.
  EXPECT_FALSE(s.contains("modelSettings") && s["modelSettings"].contains("alpha"));
  // user_env still holds 2000, not the 8192 the first apply wrote.
  EXPECT_EQ(parsed(second.record)["user_env"], (json{{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "2000"}}));

  // Restoring straight after the first apply gives back exactly the user's document.
  auto restored = plan_claude_settings_removal({first.settings, record_of(first.record)}).value();
  ASSERT_TRUE(restored);
  EXPECT_EQ(parsed(restored->settings), parsed(user));
  // A value the user set since the apply stays.
  json edited = parsed(first.settings);
  edited["env"]["CLAUDE_CODE_MAX_OUTPUT_TOKENS"] = "3000";
  edited["modelSettings"]["alpha"]["autoCompactWindow"] = 110000;
  restored = plan_claude_settings_removal({edited.dump(), record_of(first.record)}).value();
  ASSERT_TRUE(restored);
  s = parsed(restored->settings);
  // The user's 3000 stays, while the context variable, still holding our 32000, goes.
  EXPECT_EQ(s["env"], (json{{"CLAUDE_CODE_EFFORT_LEVEL", "low"}, {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "3000"}}));
  EXPECT_EQ(s["modelSettings"],
            (json{{"alpha", {{"autoCompactWindow", 110000}}}, {"beta", {{"autoCompactWindow", 150000}}}}));
}

// A record that cannot be read matters after the settings' own faults.
TEST(ClaudeSettingsPlan, ErrorsInTheirOrder) {
  // A record read that failed, as opposed to a record whose text is bad.
  const RecordRead unreadable = err("record unreadable");
  struct Case {
    const char* name;
    std::string settings;
    RecordRead record;
    const char* error;
  } cases[] = {
      {"settings not JSON first", "{", unreadable, "Claude settings.json 파싱 실패: "},
      {"then the record", "{}", unreadable, "record unreadable"},
      {"record version 2", "{}", record_of(R"({"version":2,"previous_present":false})"),
       "Unsupported Claude model picker ownership version"},
      {"record not JSON", "{}", record_of("{"), "Invalid Tessary Claude model picker ownership file"},
      {"env not an object", R"({"env":[]})", kNoRecord, "Claude settings.json의 env가 객체가 아닙니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = plan_apply(c.settings, c.record);
    ASSERT_FALSE(applied);
    // Matched by prefix, since the parse message carries a position after its fixed text.
    EXPECT_TRUE(applied.error().starts_with(c.error)) << applied.error();
    // The restore must stop on the same first error as the apply for each input.
    auto restored = plan_claude_settings_removal({c.settings, c.record});
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().starts_with(c.error)) << restored.error();
  }
}

}  // namespace
}  // namespace tessary
