/*
 * Tests the Claude model picker and the effort defaults through tables of cases, each built from
 * `ModelInfo` records made by `model()` and checked against exact JSON or an exact error text.
 * `build_claude_model_picker` is checked for its row order, labels, `behavesAs` and refusals.
 * `apply_claude_effort_defaults` writes `modelSettings.<id>.effortLevel` and returns a record
 * whose `generated` maps each id to the value it wrote. That record is fed to the next apply or to
 * `restore_claude_effort_defaults`, which take back only the values that still equal what was
 * recorded.
 */
#include "setup/claude/claude_effort.hpp"

#include <gtest/gtest.h>

#include "support/litellm.hpp"
#include "support/model_record.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// `fields` become extra members of the record and `flags` map effort words to true or false.
// `reasoning_off` goes straight to `testing::model_record`; the "reasoning off" case expects no
// effort at all for it.
ModelInfo model(std::string id, json fields = json::object(), std::map<std::string, bool> flags = {},
                bool reasoning_off = false) {
  return testing::model_record(std::move(id), fields, std::move(flags), reasoning_off);
}

// Each word is both description and effort, so `levels({"low","high"})` gives
// `[{"description":"low","effort":"low"},{"description":"high","effort":"high"}]`.
json levels(std::initializer_list<const char*> words) {
  json list = json::array();
  for (auto w : words) list.push_back({{"description", w}, {"effort", w}});
  return list;
}

// Expected picker row: the description is always "via Tessary", and only model and label vary
// between cases.
json option(const char* id, const char* label) {
  return {{"model", id}, {"label", label}, {"description", "via Tessary"}};
}

// The selected model comes first and the rest follow by id. Ids that trim to the same text
// (U+3000, tab) keep only the first record's row. A blank or non-string display name falls back to
// the id as the label. A null `options` means the build must be refused.
TEST(ClaudeModelPicker, OptionsSelectedFirstThenByIdTrimmedFirstWins) {
  struct Case {
    const char* name;
    std::vector<ModelInfo> models;
    const char* selected;
    json options;  // null: refused
  } cases[] = {
      {"selected first, rest by id", {model("b"), model("a")}, "a", json::array({option("a", "a"), option("b", "b")})},
      {"ids trimming to one text give the first record's option",
       {model("\u3000m", {{"display_name", "First"}}), model("m\t", {{"display_name", "Second"}})},
       "m",
       json::array({option("m", "First")})},
      {"label is the trimmed display name, else the id",
       {model("x", {{"display_name", "  X Large\u00a0"}}), model("y", {{"display_name", " \u2003"}}),
        model("z", {{"display_name", 7}})},
       "y",
       json::array({option("y", "y"), option("x", "X Large"), option("z", "z")})},
      {"byte order puts upper case before lower case",
       {model("b"), model("B"), model("_")},
       "b",
       json::array({option("b", "b"), option("B", "B"), option("_", "_")})},
      {"an id that is only blanks is skipped", {model(" "), model("a")}, "", nullptr},
      {"a model not in the list is refused", {model("a")}, "c", nullptr},
      {"an empty list refuses every model", {}, "a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picker = build_claude_model_picker(c.selected, c.models);
    // A refusal carries one fixed message whatever the cause: an unknown id, an empty list, or a
    // selected id that is empty.
    if (c.options.is_null()) {
      ASSERT_FALSE(picker);
      EXPECT_EQ(picker.error(), "Selected Claude model is not a verified chat model");
      continue;
    }
    ASSERT_TRUE(picker) << picker.error();
    // On success the whole value is compared, so no member beyond `options` and
    // `replaceBuiltInOptions` may appear.
    EXPECT_EQ(*picker, (json{{"options", c.options}, {"replaceBuiltInOptions", true}}));
  }
}

// Rows behave as the model `behaves_as` names; a model named by one of
// Claude Code's aliases has a row only when it is the selected one.
TEST(ClaudeModelPicker, MappedRowsAndAliasNames) {
  // With "on" selected, the alias ids "Sonnet", "opus[1m]" and "sonnet" give no row, and only
  // "off" gets `behavesAs` from the map passed as the third argument.
  std::vector<ModelInfo> models = {model("Sonnet"),   model("off"),    model("on"),
                                   model("opus[1m]"), model("opus-4"), model("sonnet")};
  auto picker = build_claude_model_picker("on", models, {{"off", "claude-3-haiku-20240307"}});
  ASSERT_TRUE(picker) << picker.error();
  json off = option("off", "off");
  off["behavesAs"] = "claude-3-haiku-20240307";
  EXPECT_EQ((*picker)["options"], json::array({option("on", "on"), off, option("opus-4", "opus-4")}));
  // With "sonnet" selected it leads, and the count of 4 (sonnet, off, on, opus-4) shows the other
  // two aliases still dropped.
  picker = build_claude_model_picker("sonnet", models);
  ASSERT_TRUE(picker) << picker.error();
  EXPECT_EQ((*picker)["options"][0], option("sonnet", "sonnet"));
  EXPECT_EQ((*picker)["options"].size(), 4u);
}

// The candidates are low, medium, high and xhigh. The supported ones come from `reasoning_levels`
// (all four when it is not an array), minus the words flagged false. A string stated default is
// taken if it is supported, else medium, else the first supported candidate; e.g. the list {high,
// xhigh} with default max gives high.
TEST(ClaudeEffortDefaults, ChoiceFromCandidatesAndStatedDefault) {
  struct Case {
    const char* name;
    ModelInfo model;
    std::optional<std::string> effort;
  } cases[] = {
      {"no list, no flags, no default: medium", model("m"), "medium"},
      {"only high and xhigh, default max: first candidate",
       model("m", {{"reasoning_levels", levels({"high", "xhigh"})}, {"default_reasoning_level", "max"}}), "high"},
      {"stated default low that is supported",
       model("m", {{"reasoning_levels", levels({"low", "medium", "high"})}, {"default_reasoning_level", "low"}}),
       "low"},
      {"stated default that is not a string", model("m", {{"default_reasoning_level", json::array({"low"})}}),
       "medium"},
      {"medium flagged false, no list: low", model("m", json::object(), {{"medium", false}}), "low"},
      {"medium flagged false, default xhigh", model("m", {{"default_reasoning_level", "xhigh"}}, {{"medium", false}}),
       "xhigh"},
      {"a true flag does not add a word the list lacks",
       model("m", {{"reasoning_levels", levels({"xhigh"})}}, {{"medium", true}}), "xhigh"},
      {"a list of words outside the candidates", model("m", {{"reasoning_levels", levels({"max"})}}), std::nullopt},
      {"an empty list", model("m", {{"reasoning_levels", json::array()}}), std::nullopt},
      {"reasoning off", model("m", json::object(), {}, true), std::nullopt},
      {"all four flagged false",
       model("m", json::object(), {{"low", false}, {"medium", false}, {"high", false}, {"xhigh", false}}),
       std::nullopt},
      {"a list that is not an array counts as none", model("m", {{"reasoning_levels", "high"}}), "medium"},
      {"list elements that are not objects or lack a string effort",
       model("m", {{"reasoning_levels", json::array({"medium", json{{"effort", 3}}, json{{"effort", "high"}}})}}),
       "high"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = json::object();
    // The empty third argument means no earlier record. A case with no effort must leave the
    // document exactly empty, with no `modelSettings` created.
    auto owned = apply_claude_effort_defaults(doc, {c.model}, {});
    ASSERT_TRUE(owned) << owned.error();
    if (!c.effort) {
      EXPECT_EQ(doc, json::object());
      EXPECT_TRUE(owned->generated.empty());
      continue;
    }
    // A written default sits under `modelSettings`, and the same value is recorded in `generated`
    // so a later restore can recognise it.
    EXPECT_EQ(doc, (json{{"modelSettings", {{"m", {{"effortLevel", *c.effort}}}}}}));
    EXPECT_EQ(owned->generated, (std::map<std::string, json>{{"m", *c.effort}}));
  }
}

TEST(ClaudeEffortDefaults, UserValuesKeptAndOnlyUnchangedDefaultsTakenBack) {
  std::vector<ModelInfo> models = {model("a"), model("b"), model("c")};
  // b holds the user's own value, and c holds an explicit null plus another member. Apply treats
  // both as set and writes only a.
  json doc = {{"modelSettings", {{"b", {{"effortLevel", "high"}}}, {"c", {{"effortLevel", nullptr}, {"x", 1}}}}}};
  auto first = apply_claude_effort_defaults(doc, models, {});
  ASSERT_TRUE(first) << first.error();
  // The user's "high" and even a null effortLevel stay and are not recorded.
  EXPECT_EQ(first->generated, (std::map<std::string, json>{{"a", "medium"}}));
  EXPECT_EQ(doc["modelSettings"]["a"], (json{{"effortLevel", "medium"}}));
  EXPECT_EQ(doc["modelSettings"]["b"], (json{{"effortLevel", "high"}}));

  // The user changes a's default: the next apply leaves it and no longer owns it.
  doc["modelSettings"]["a"]["effortLevel"] = "low";
  // Against the first record, a's "low" no longer equals the recorded "medium", so apply neither
  // overwrites it nor records it again.
  auto second = apply_claude_effort_defaults(doc, models, *first);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->generated.empty());
  EXPECT_EQ(doc["modelSettings"]["a"], (json{{"effortLevel", "low"}}));

  // A restore of the first record touches nothing the user changed.
  json before = doc;
  // Restore only removes values equal to the record, and a's "low" differs, so the document is
  // unchanged.
  ASSERT_TRUE(restore_claude_effort_defaults(doc, *first));
  EXPECT_EQ(doc, before);
}

TEST(ClaudeEffortDefaults, ModelGoneFromListLosesItsUnchangedDefault) {
  json doc = json::object();
  auto first = apply_claude_effort_defaults(doc, {model("a"), model("b")}, {});
  ASSERT_TRUE(first);
  // An empty `reasoning_levels` gives b no default. Its recorded, unchanged "medium" is taken
  // back, and its emptied entry goes with it.
  auto second = apply_claude_effort_defaults(doc, {model("a"), model("b", {{"reasoning_levels", json::array()}})},
                                             *first);
  ASSERT_TRUE(second);
  EXPECT_EQ(doc, (json{{"modelSettings", {{"a", {{"effortLevel", "medium"}}}}}}));
  EXPECT_EQ(second->generated, (std::map<std::string, json>{{"a", "medium"}}));
}

// Restore removes each effortLevel equal to its recorded value, then drops owned entries left
// empty, then drops `modelSettings` if it is empty and something was owned. Non-object entries and
// unowned empty entries stay.
TEST(ClaudeEffortDefaults, RestoreRemovesEqualDefaultsThenEmptyEntriesThenEmptySettings) {
  struct Case {
    const char* name;
    json doc;
    std::map<std::string, json> owned;
    json after;
  } cases[] = {
      {"all ours: modelSettings goes",
       {{"modelSettings", {{"a", {{"effortLevel", "medium"}}}, {"b", {{"effortLevel", "low"}}}}}, {"k", 1}},
       {{"a", "medium"}, {"b", "low"}},
       {{"k", 1}}},
      {"changed value and other members stay",
       {{"modelSettings", {{"a", {{"effortLevel", "high"}}}, {"b", {{"effortLevel", "low"}, {"z", true}}}}}},
       {{"a", "medium"}, {"b", "low"}},
       {{"modelSettings", {{"a", {{"effortLevel", "high"}}}, {"b", {{"z", true}}}}}}},
      {"an entry that was empty already goes too",
       {{"modelSettings", {{"a", json::object()}, {"u", json::object()}}}},
       {{"a", "medium"}},
       {{"modelSettings", {{"u", json::object()}}}}},
      {"an entry that is not an object is left alone",
       {{"modelSettings", {{"a", "medium"}}}},
       {{"a", "medium"}},
       {{"modelSettings", {{"a", "medium"}}}}},
      {"an empty modelSettings goes", {{"modelSettings", json::object()}}, {{"a", "medium"}}, json::object()},
      {"nothing owned: an empty modelSettings stays",
       {{"modelSettings", json::object()}},
       {},
       {{"modelSettings", json::object()}}},
      {"number kinds differ: 1 is not 1.0",
       {{"modelSettings", {{"a", {{"effortLevel", 1.0}}}}}},
       {{"a", 1}},
       {{"modelSettings", {{"a", {{"effortLevel", 1.0}}}}}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The braces build the owned record from the map alone.
    ASSERT_TRUE(restore_claude_effort_defaults(c.doc, {c.owned}));
    EXPECT_EQ(c.doc, c.after);
  }
}

// `modelSettings` must be an object (an array or null is refused), and the entry for a listed
// model must be one too. A non-empty earlier record does not let an array through.
TEST(ClaudeEffortDefaults, ModelSettingsOfTheWrongShapeAreRefused) {
  struct Case {
    const char* name;
    json doc;
    std::map<std::string, json> owned;
    const char* error;
  } cases[] = {
      {"an array", {{"modelSettings", json::array()}}, {}, "Claude modelSettings must be an object"},
      {"an array while restoring",
       {{"modelSettings", json::array()}},
       {{"a", "low"}},
       "Claude modelSettings must be an object"},
      {"null", {{"modelSettings", nullptr}}, {}, "Claude modelSettings must be an object"},
      {"an entry that is a string",
       {{"modelSettings", {{"b", "high"}}}},
       {},
       "Claude modelSettings entry must be an object"},
      {"an entry that is null",
       {{"modelSettings", {{"b", nullptr}}}},
       {},
       "Claude modelSettings entry must be an object"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = apply_claude_effort_defaults(c.doc, {model("a"), model("b")}, {c.owned});
    ASSERT_FALSE(owned);
    EXPECT_EQ(owned.error(), c.error);
  }
}

// From a real LiteLLM proxy's listing: an effort default for each model that
// reasons, none for those whose supports_reasoning is null and that say
// nothing else of reasoning (gpt-4o, codestral, ...).
TEST(ClaudeEffortDefaults, FromALiteLlmProxy) {
  json doc = json::object();
  // In the LiteLLM listing only the models that reason get a default, and all of them get medium.
  auto owned = apply_claude_effort_defaults(doc, testing::litellm_model_infos(), {});
  ASSERT_TRUE(owned) << owned.error();
  std::map<std::string, json> medium;
  for (const char* id : {"claude-opus-4-5", "deepseek/deepseek-reasoner", "gemini-2.5-flash-lite", "gpt-5-codex",
                         "gpt-5-pro", "gpt-5.3-codex", "o3", "xai/grok-3-mini"})
    medium[id] = "medium";
  EXPECT_EQ(owned->generated, medium);
  ASSERT_TRUE(doc.contains("modelSettings"));
  // An equal size shows apply wrote an entry for no model outside `generated`.
  EXPECT_EQ(doc["modelSettings"].size(), medium.size());
  EXPECT_FALSE(doc["modelSettings"].contains("gpt-4o"));
}

}  // namespace
}  // namespace tessary
