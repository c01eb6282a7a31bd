// The Codex step's plans: from the texts read to the texts to write, with no
// file in between.
#include <gtest/gtest.h>

#include "formats/json_reader.hpp"
#include "setup/codex/codex_config.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kConfig = "/home/u/.codex/config.toml";
const std::string kCatalog = "/home/u/.codex/model-catalogs/tessary-models.json";

using RecordRead = Result<std::optional<std::string>>;
// kNoRecord is a read that succeeded and found no record. It differs from err(...), a read that
// failed, and the cases use both forms as well as record_of.
const RecordRead kNoRecord = std::optional<std::string>();
RecordRead record_of(std::string text) { return std::optional<std::string>(std::move(text)); }

// plan_apply plans against the fixed config path with a base URL, key and model. The last field,
// false, leaves requires_openai_auth out of the planned provider table, as FirstApplyOnNoFile's
// expected text shows.
Result<CodexConfigPlan> plan_apply(std::string_view config, const RecordRead& record = kNoRecord,
                                   std::string_view model = "m1") {
  return plan_codex_config(kConfig, {config, record}, {"http://127.0.0.1:9/v1", "sk-gw", model, false});
}
// Removal takes the same pair of config text and record read as an apply, but no provider
// settings, because it writes none of them.
Result<CodexConfigPlan> plan_restore(std::string_view config, const RecordRead& record = kNoRecord) {
  return plan_codex_config_removal(kConfig, {config, record});
}

// The root keys the steps change, as the planned text holds them: a text,
// an integer, or null when absent.
json root_values(const std::string& text) {
  // The parse result is checked with EXPECT_TRUE because gtest's ASSERT_* macros only compile in
  // functions that return void.
  auto doc = TomlDocument::parse(text);
  EXPECT_TRUE(doc) << text;
  json out = json::object();
  // Each key is tried as a string, then as an integer, and is otherwise null. A key holding any
  // other type, such as a boolean, therefore also reads as null here.
  for (const char* key : {"model", "model_provider", "model_auto_compact_token_limit", "model_catalog_json"}) {
    if (auto s = doc->string_at({key}))
      out[key] = *s;
    else if (auto n = doc->integer_at({key}))
      out[key] = *n;
    else
      out[key] = nullptr;
  }
  return out;
}

// Only for plans that carry a record: value() is taken on plan.record, and the record text must
// parse as JSON.
json record_json(const CodexConfigPlan& plan) { return read_json(plan.record.value()).value(); }

// The user's three root keys before any apply. kUserValues is how userSettings holds them once
// recorded, and nlohmann::json objects compare by key, so its order need not follow the text.
constexpr std::string_view kUserConfig =
    "model = \"gpt-5\"\nmodel_provider = \"openai\"\nmodel_auto_compact_token_limit = 9000\n";
const json kUserValues = {{"model", "gpt-5"}, {"model_auto_compact_token_limit", 9000}, {"model_provider", "openai"}};

// An empty text is planned as a config that does not exist yet. The root keys come first, then a
// blank line and the provider table. The record is pretty-printed with two spaces, has a null
// previousCatalog and an empty userSettings, and its writtenConfig hashes the planned text.
TEST(CodexConfigPlan, FirstApplyOnNoFile) {
  auto plan = plan_apply("");
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->config,
            "model = \"m1\"\n"
            "model_provider = \"tessary\"\n"
            "model_catalog_json = \"" +
                kCatalog +
                "\"\n"
                "\n[model_providers.tessary]\n"
                "name = \"Tessary\"\n"
                "base_url = \"http://127.0.0.1:9/v1\"\n"
                "wire_api = \"responses\"\n"
                "experimental_bearer_token = \"sk-gw\"\n");
  EXPECT_EQ(plan->record, "{\n  \"version\": 1,\n  \"managedPath\": \"" + kCatalog +
                              "\",\n  \"previousCatalog\": null,\n  \"userSettings\": {},\n  \"appliedModel\": "
                              "\"m1\",\n  \"writtenConfig\": \"" +
                              content_hash(plan->config) + "\"\n}");
  EXPECT_EQ(plan->catalog_path, kCatalog);
  EXPECT_EQ(plan->paths.catalog, fs::path(kCatalog));
  // The ownership record sits in the catalog's folder, with "-state" added to the catalog's file
  // stem.
  EXPECT_EQ(plan->paths.ownership, fs::path("/home/u/.codex/model-catalogs/tessary-models-state.json"));
  // ours holds the writtenConfig hashes named by a record that was read; with no record it stays
  // empty.
  EXPECT_TRUE(plan->ours.empty());
}

TEST(CodexConfigPlan, ApplyCases) {
  auto first = plan_apply(kUserConfig);
  ASSERT_TRUE(first) << first.error();
  std::string changed_since = first->config;
  // Replaces the first quoted "m1", 4 characters with its quotes, by "gpt-6", as if the user had
  // set another model after the apply.
  changed_since.replace(changed_since.find("\"m1\""), 4, "\"gpt-6\"");
  // A record in the older form, without userSettings, appliedModel or writtenConfig.
  const std::string old_record = R"({"version":1,"managedPath":")" + kCatalog + R"(","previousCatalog":null})";
  // A config left by an earlier apply of model m0: our provider and our catalog path, with no
  // record of the user's values.
  const std::string ours_now = "model = \"m0\"\nmodel_provider = \"tessary\"\nmodel_catalog_json = \"" + kCatalog +
                               "\"\n";

  // user_settings and previous are the expected userSettings and previousCatalog of the planned
  // record; ours is the expected plan->ours.
  struct Case {
    const char* name;
    std::string config;
    RecordRead record;
    json user_settings;
    json previous = nullptr;
    std::vector<std::string> ours = {};
  } cases[] = {
      {"user's values recorded", std::string(kUserConfig), kNoRecord, kUserValues},
      {"user's catalog becomes the previous one", "model_catalog_json = \"/mine.json\"\n", kNoRecord, json::object(),
       "/mine.json"},
      {"a second apply keeps the first one's values",
       first->config,
       record_of(*first->record),
       kUserValues,
       nullptr,
       {content_hash(first->config)}},
      {"a model the user set since replaces the recorded one",
       changed_since,
       record_of(*first->record),
       json{{"model", "gpt-6"}, {"model_auto_compact_token_limit", 9000}, {"model_provider", "openai"}},
       nullptr,
       {content_hash(first->config)}},
      {"a record of before the applied keys: the model beside our provider is ours", ours_now, record_of(old_record),
       json::object()},
      // The record still holds the values of an earlier apply; a provider
      // the user took out since is not recorded.
      {"a record beside someone else's catalog setting",
       "model_catalog_json = \"/mine.json\"\nmodel = \"m1\"\n",
       record_of(*first->record),
       json{{"model", "gpt-5"}, {"model_auto_compact_token_limit", 9000}},
       "/mine.json",
       {content_hash(first->config)}},
      {"an unreadable record beside no setting of ours", "", err("boom"), json::object()},
  };
  // Every apply, whatever it read, records m1 as appliedModel and hashes its own planned text. It
  // sets the root keys to ours and drops model_auto_compact_token_limit, which survives only in
  // userSettings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_apply(c.config, c.record);
    ASSERT_TRUE(plan) << plan.error();
    json record = record_json(*plan);
    EXPECT_EQ(record["userSettings"], c.user_settings);
    EXPECT_EQ(record["previousCatalog"], c.previous);
    EXPECT_EQ(record["appliedModel"], "m1");
    EXPECT_EQ(record["writtenConfig"], content_hash(plan->config));
    // When the read record is first's, ours is the hash of first->config, taken from that record's
    // writtenConfig.
    EXPECT_EQ(plan->ours, c.ours);
    EXPECT_EQ(root_values(plan->config), (json{{"model", "m1"},
                                               {"model_provider", "tessary"},
                                               {"model_auto_compact_token_limit", nullptr},
                                               {"model_catalog_json", kCatalog}}));
  }
}

TEST(CodexConfigPlan, RestoreCases) {
  auto applied = plan_apply(kUserConfig);
  // Applied over a user's own catalog setting, so this plan's record holds "/mine.json" as
  // previousCatalog.
  auto applied_mine = plan_apply("model_catalog_json = \"/mine.json\"\n");
  ASSERT_TRUE(applied && applied_mine);
  std::string changed_since = applied->config;
  changed_since.replace(changed_since.find("\"m1\""), 4, "\"gpt-6\"");
  const std::string catalog_line = "model_catalog_json = \"" + kCatalog + "\"\n";

  // values is the set of root keys after the restore; record_kept says whether the plan carries a
  // record to write.
  struct Case {
    const char* name;
    std::string config;
    RecordRead record;
    json values;       // the root keys afterwards
    bool record_kept;  // a record is written beside the config
    std::vector<std::string> ours = {};
  } cases[] = {
      {"the user's values back",
       applied->config,
       record_of(*applied->record),
       json{{"model", "gpt-5"},
            {"model_provider", "openai"},
            {"model_auto_compact_token_limit", 9000},
            {"model_catalog_json", nullptr}},
       true,
       {content_hash(applied->config)}},
      {"the user's catalog back",
       applied_mine->config,
       record_of(*applied_mine->record),
       json{{"model", nullptr},
            {"model_provider", nullptr},
            {"model_auto_compact_token_limit", nullptr},
            {"model_catalog_json", "/mine.json"}},
       true,
       {content_hash(applied_mine->config)}},
      {"a model the user set since stays",
       changed_since,
       record_of(*applied->record),
       json{{"model", "gpt-6"},
            {"model_provider", "openai"},
            {"model_auto_compact_token_limit", 9000},
            {"model_catalog_json", nullptr}},
       true,
       {content_hash(applied->config)}},
      {"no record: only what is plainly ours goes", "model = \"m1\"\nmodel_provider = \"tessary\"\n", kNoRecord,
       json{{"model", nullptr},
            {"model_provider", nullptr},
            {"model_auto_compact_token_limit", nullptr},
            {"model_catalog_json", nullptr}},
       false},
      {"an unreadable record beside no setting of ours", "model_provider = \"openai\"\n", err("boom"),
       json{{"model", nullptr},
            {"model_provider", "openai"},
            {"model_auto_compact_token_limit", nullptr},
            {"model_catalog_json", nullptr}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_restore(c.config, c.record);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(root_values(plan->config), c.values);
    // Asserted rather than expected, so that record_json below is never reached on a plan that has
    // no record.
    ASSERT_EQ(plan->record.has_value(), c.record_kept);
    EXPECT_EQ(plan->ours, c.ours);
    // Without a record, only the root values and ours are checked.
    if (!c.record_kept) continue;
    json record = record_json(*plan);
    // The record forgets the applied state and names the text written now.
    EXPECT_FALSE(record.contains("userSettings"));
    EXPECT_FALSE(record.contains("appliedModel"));
    EXPECT_EQ(record["writtenConfig"], content_hash(plan->config));
    // managedPath still names our catalog after the catalog setting is taken back out of the
    // config.
    EXPECT_EQ(record["managedPath"], kCatalog);
  }
}

// Each case must refuse both the apply and the restore. In the third, the config's parse error is
// reported rather than the record's "boom", so the config is read before the record matters.
TEST(CodexConfigPlan, Refusals) {
  // A config naming our catalog path claims the setting is ours, so a readable record must back
  // it.
  const std::string ours = "model_catalog_json = \"" + kCatalog + "\"\n";
  struct Case {
    const char* name;
    std::string config;
    RecordRead record;
    const char* apply_error;
    const char* restore_error;
  } cases[] = {
      {"our setting without its record", ours, kNoRecord,
       "Tessary catalog ownership record is missing; cannot safely replace",
       "Tessary catalog ownership record is missing; cannot safely restore"},
      {"our setting with an unreadable record", ours, err("boom"), "boom", "boom"},
      {"a config that does not read comes first", "model = ", err("boom"),
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요.",
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"a catalog setting not a text", "model_catalog_json = 1\n", kNoRecord,
       "model_catalog_json must be a string path", "model_catalog_json must be a string path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = plan_apply(c.config, c.record);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), c.apply_error);
    auto restored = plan_restore(c.config, c.record);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), c.restore_error);
  }
}

// config.toml is read only as far as it can hold the settings the steps
// change, and whole at the edit's check: a text that is no TOML elsewhere is
// still refused as one, first, also where the step would change nothing.
TEST(CodexConfigPlan, AConfigThatDoesNotReadOutsideOurSettingsIsRefusedFirst) {
  const std::string invalid(kCodexConfigInvalid);
  // A clean first apply supplies a record whose writtenConfig matches first->config.
  auto first = plan_apply("");
  ASSERT_TRUE(first) << first.error();
  const RecordRead record = record_of(*first->record);
  // The unquoted trusted is no TOML value, and it lies in a table neither step touches.
  const std::string broken_table = "\n[projects.\"/home/u/src\"]\ntrust_level = trusted\n";
  const struct {
    const char* name;
    std::string config;
    RecordRead record;
  } cases[] = {
      {"a broken project table", std::string(kUserConfig) + broken_table, kNoRecord},
      {"beside an unreadable record", std::string(kUserConfig) + broken_table, err("boom")},
      {"after an apply's own text, which an apply again leaves as it is", first->config + broken_table, record},
      {"a table given by dotted keys and a header", "projects.a.trust_level = 1\n[projects]\n", kNoRecord},
      {"a table given twice", "[projects.a]\n[mcp_servers]\n[projects.a]\n", kNoRecord},
      {"a value cut short", std::string(kUserConfig) + "[projects.a]\ntrust_level = \n", kNoRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto applied = plan_apply(c.config, c.record);
    // A success maps to "planned", so a step that plans instead of refusing shows up in the
    // failure message.
    EXPECT_EQ(applied ? "planned" : applied.error(), invalid);
    auto restored = plan_restore(c.config, c.record);
    EXPECT_EQ(restored ? "planned" : restored.error(), invalid);
  }
  // The same apply on the text that reads plans what it did.
  auto again = plan_apply(first->config, record);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->config, first->config);
}

}  // namespace
}  // namespace tessary
