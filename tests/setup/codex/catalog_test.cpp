// The Codex catalog built from the template, Codex's built-in entries and the
// gateway's model information.
#include <gtest/gtest.h>

#include <map>

#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "setup/codex/codex_catalog.hpp"
#include "support/litellm.hpp"
#include "support/model_info_cases.hpp"
#include "support/model_record.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// One reasoning level whose effort and description are both the given word, the shape the expected
// lists below use for known words.
json level(const std::string& word) { return json{{"description", word}, {"effort", word}}; }

json levels(std::initializer_list<const char*> words) {
  json list = json::array();
  for (const char* w : words) list.push_back(level(w));
  return list;
}

// The eight known effort words in rank order, from none at rank 0 to ultra at rank 7 per
// EffortRank; a record with no levels of its own expects exactly this list.
const json kAllLevels = levels({"none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"});

// Passing off as true marks the record as not reasoning, which the cases below show empties the
// levels and nulls the default level.
ModelInfo info(std::string id, json fields = json::object(), std::map<std::string, bool> flags = {}, bool off = false) {
  return testing::model_record(std::move(id), fields, std::move(flags), off);
}

// A list, never a json: `{entry}` would be a copy of entry under clang and an
// array under GCC.
json builtin_list(std::vector<json> models) { return json{{"models", std::move(models)}}; }

// The parsed models array of a catalog, with its model count and the count of entries whose
// context window fell back to the template's 32768.
struct Built {
  json entries;
  size_t count = 0, defaults = 0;
};

Built build(std::string_view model, std::vector<std::string> ids, std::optional<json> builtin,
            std::vector<ModelInfo> infos) {
  auto catalog = build_codex_catalog(model, ids, builtin, infos);
  EXPECT_TRUE(catalog.ok()) << catalog.error();
  if (!catalog) return {};
  // Repeated keys are refused, so a key written twice into one entry fails here rather than being
  // merged. On a failed build an empty Built is returned, so the caller's size checks fail instead
  // of reading a missing value.
  auto value = read_json(catalog->text, {.refuse_repeated_keys = true});
  EXPECT_TRUE(value.ok()) << value.error();
  // The catalog's top level holds the models key and nothing else.
  EXPECT_EQ(value->size(), 1u);
  return {value->at("models"), catalog->model_count, catalog->default_context_count};
}

TEST(CodexCatalog, AnUndescribedModelIsTheTemplateWithItsId) {
  Built b = build("m", {}, std::nullopt, {});
  ASSERT_EQ(b.entries.size(), 1u);
  json expected = {
      {"slug", "m"},
      {"display_name", "m"},
      {"description", "m (via Tessary)"},
      {"context_window", 32768},
      {"max_context_window", 32768},
      {"default_reasoning_level", nullptr},
      {"supported_reasoning_levels", json::array()},
      {"shell_type", "shell_command"},
      {"visibility", "list"},
      {"supported_in_api", true},
      {"priority", 0},
      {"availability_nux", nullptr},
      {"upgrade", nullptr},
      {"base_instructions",
       "You are a coding assistant. Help the user complete software tasks accurately. Inspect relevant files, "
       "make focused changes, and verify the result. Use the tools provided by the client and do not claim "
       "unsupported capabilities."},
      {"supports_reasoning_summaries", false},
      {"support_verbosity", false},
      {"default_verbosity", nullptr},
      {"apply_patch_tool_type", nullptr},
      {"truncation_policy", {{"limit", 10000}, {"mode", "tokens"}}},
      {"supports_parallel_tool_calls", false},
      {"experimental_supported_tools", json::array()},
      {"input_modalities", {"text"}},
  };
  EXPECT_EQ(b.entries[0], expected);
  EXPECT_EQ(expected["base_instructions"].get<std::string>().size(), 226u);
  EXPECT_EQ(b.count, 1u);
  // The template's 32768 window is a fallback, so this single entry is counted among the defaults.
  EXPECT_EQ(b.defaults, 1u);
}

TEST(CodexCatalog, TextIsSortedTwoSpaceWithOneFinalLineBreak) {
  auto catalog = build_codex_catalog("m", {}, std::nullopt, {});
  ASSERT_TRUE(catalog.ok());
  const std::string& t = catalog->text;
  // Keys are sorted: apply_patch_tool_type is the first template key alphabetically, indented six
  // spaces inside the first entry.
  const std::string head = "{\n  \"models\": [\n    {\n      \"apply_patch_tool_type\": null,\n";
  EXPECT_EQ(t.substr(0, head.size()), head);
  // The last 8 bytes close the entry, the array and the object, ending in a single line break.
  EXPECT_EQ(t.substr(t.size() - 8), "}\n  ]\n}\n");
  // Inside truncation_policy, limit precedes mode, so nested objects are sorted as well.
  EXPECT_LT(t.find("\"limit\": 10000"), t.find("\"mode\": \"tokens\""));

  // Written entry by entry, the text of several is still the whole
  // catalog's sorted form.
  json builtin = builtin_list({{{"slug", "b"}, {"upgrade", {{"model", "x"}}}, {"extra", {{"k", json::array()}}}}});
  // The built-in entry brings a nested object and an unknown key, and the display name holds a
  // line break and quotes, so sorting and escaping meet in one multi-entry text.
  auto several = build_codex_catalog("a", {"b", "c"}, builtin, {info("c", {{"display_name", "C\n\"quoted\""}})});
  ASSERT_TRUE(several.ok());
  auto tree = read_json(several->text);
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(several->text, write_json_sorted(*tree).value());
}

// The entry of an id Codex has no entry for is written straight from its
// record; a built-in entry that holds only the slug changes nothing of the
// template, and takes the general way, through JSON: both texts must be
// the same, byte for byte, whatever the record holds.
TEST(CodexCatalog, AnEntryWrittenFromItsRecordIsTheOneMadeAsJson) {
  // Quotes, a backslash, short escapes, raw control bytes, DEL and multi-byte characters, so every
  // way the writer handles a character is met on both paths.
  const std::string odd = "q\"uo\\te\n\t\b\f\r\x01\x1f\x7f /é 한 😀 \u2028";
  // One flag switches a level off and one switches a level on, applied to records with and without
  // level lists of their own.
  const std::map<std::string, bool> off_high = {{"high", false}, {"none", true}};
  // clang-format off
  std::vector<ModelInfo> infos = {
      info("fields", {{"display_name", odd}, {"description", odd + " more"}, {"context_window", 200000},
                      {"max_context_window", 400000}, {"parallel_tool_calls", true}, {"reasoning_summaries", true},
                      {"verbosity", true}, {"default_verbosity", "low"}, {"input_modalities", {"text", "image"}}}),
      info("false flags", {{"parallel_tool_calls", false}, {"reasoning_summaries", false}, {"verbosity", false},
                           {"default_verbosity", "high"}, {"input_modalities", json::array()}}),
      info("empty texts", {{"display_name", ""}, {"description", ""}}),
      info("max below", {{"context_window", 9000}, {"max_context_window", 100}}),
      info("zero window", {{"context_window", 0}, {"max_context_window", 5000}}),
      info("max alone", {{"max_context_window", 5000}}),
      info("window alone", {{"context_window", 65536}}),
      info("all eight"),
      info("all eight, flags", json::object(), off_high),
      info("off", json::object(), {}, true),
      info("off with levels", {{"reasoning_levels", levels({"low", "high"})}}, {}, true),
      info("no levels", {{"reasoning_levels", json::array()}, {"default_reasoning_level", "low"}}),
      info("levels", {{"reasoning_levels", {level("high"), json{{"effort", "turbo"}, {"description", odd}}, level("low"),
                                            level("none"), level("low")}},
                      {"default_reasoning_level", "high"}}, off_high),
      info("default not named", {{"reasoning_levels", levels({"xhigh", "low"})}, {"default_reasoning_level", "max"}}),
      info("medium instead", {{"reasoning_levels", levels({"high", "medium"})}, {"default_reasoning_level", "x"}}),
      info("all dropped", {{"reasoning_levels", levels({"low"})}}, {{"low", false}}),
      info(odd, {{"description", "id with escapes"}}),
  };
  // clang-format on
  for (auto& record : testing::litellm_model_infos()) infos.push_back(std::move(record));
  // The first id has no record, so the undescribed template is compared too.
  std::vector<std::string> ids = {"undescribed"};
  for (const auto& i : infos) ids.push_back(i.id);
  std::vector<json> slugs_only;
  // Entries holding only a slug send every id through the built-in merge while changing none of
  // its template fields.
  for (const auto& id : ids) slugs_only.push_back({{"slug", id}});

  // Each id alone as the model, then all of them together, must come out byte-identical with the
  // same default count either way.
  for (size_t n = 0; n < ids.size(); ++n) {
    std::vector<std::string> one = {ids[n]};
    auto plain = build_codex_catalog(ids[n], one, std::nullopt, infos);
    auto general = build_codex_catalog(ids[n], one, builtin_list(slugs_only), infos);
    ASSERT_TRUE(plain.ok() && general.ok()) << ids[n];
    EXPECT_EQ(plain->text, general->text) << ids[n];
    EXPECT_EQ(plain->default_context_count, general->default_context_count) << ids[n];
  }
  auto plain = build_codex_catalog("m", ids, std::nullopt, infos);
  auto general = build_codex_catalog("m", ids, builtin_list(slugs_only), infos);
  ASSERT_TRUE(plain.ok() && general.ok());
  EXPECT_EQ(plain->text, general->text);
  EXPECT_EQ(plain->default_context_count, general->default_context_count);

  // Text that is not UTF-8 cannot be written either way.
  for (const char* key : {"display_name", "description", "default_verbosity"}) {
    // Each of the three text keys in turn carries the byte 0xff, which never occurs in UTF-8; both
    // paths must refuse it with the same error.
    std::vector<ModelInfo> bad = {info("m", {{key, "\xff"}, {"verbosity", true}})};
    EXPECT_EQ(build_codex_catalog("m", {}, std::nullopt, bad).error(), kCannotSerializeCatalog) << key;
    EXPECT_EQ(build_codex_catalog("m", {}, builtin_list({{{"slug", "m"}}}), bad).error(), kCannotSerializeCatalog)
        << key;
  }
  // The model id itself is checked the same way, with nothing else to write.
  EXPECT_EQ(build_codex_catalog("\xff", {}, std::nullopt, {}).error(), kCannotSerializeCatalog);
}

// The model comes first and is counted once, and every id is trimmed. Blank and repeated ids are
// dropped and the rest keep their given order, so a model that trims to nothing just leaves the
// ids.
TEST(CodexCatalog, IdsAreTrimmedWithoutBlanksOrRepeats) {
  const struct {
    const char* name;
    std::string model;
    std::vector<std::string> ids;
    std::vector<std::string> slugs;
  } cases[] = {
      {"model first, repeats dropped", "  m1 \t", {"m1", "m2", "m2", " ", ""}, {"m1", "m2"}},
      {"blank model, ids trimmed", "\xe3\x80\x80", {" b ", "a"}, {"b", "a"}},
      {"model only", "x", {}, {"x"}},
  };
  for (const auto& c : cases) {
    Built b = build(c.model, c.ids, std::nullopt, {});
    ASSERT_EQ(b.entries.size(), c.slugs.size()) << c.name;
    EXPECT_EQ(b.count, c.slugs.size()) << c.name;
    for (size_t i = 0; i < c.slugs.size(); ++i) {
      EXPECT_EQ(b.entries[i]["slug"], c.slugs[i]) << c.name;
      // priority is the zero-based position, so it matches the list order.
      EXPECT_EQ(b.entries[i]["priority"], i) << c.name;
    }
  }
}

TEST(CodexCatalog, NoIdAtAllIsRefused) {
  // An empty model and ids that are all whitespace leave no slug at all.
  for (const auto& [model, ids] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{"", {}}, {"  ", {" ", "\n"}}}) {
    auto catalog = build_codex_catalog(model, ids, std::nullopt, {});
    ASSERT_FALSE(catalog.ok());
    EXPECT_EQ(catalog.error(), "Codex catalog requires a model");
  }
}

TEST(CodexCatalog, BuiltInEntriesAreMatchedBySlug) {
  // Every list setting of this entry differs from the template, so each check below shows it was
  // overwritten.
  json first = {{"slug", "m"},           {"display_name", "First"},     {"visibility", "hide"},
                {"priority", 9},         {"upgrade", {{"model", "n"}}}, {"availability_nux", "x"},
                {"shell_type", "local"}, {"supported_in_api", false}};
  json second = {{"slug", "m"}, {"display_name", "Second"}};
  const struct {
    const char* name;
    std::optional<json> builtin;
    json display, shell;
  } cases[] = {
      {"first of two with the slug", builtin_list({json(1), json{{"slug", 7}}, first, second}), "First", "local"},
      {"models not an array", json{{"models", {{"m", first}}}}, "m", "shell_command"},
      {"not an object", json::array({first}), "m", "shell_command"},
      {"no list", std::nullopt, "m", "shell_command"},
  };
  for (const auto& c : cases) {
    // Non-object entries and one whose slug is not text are skipped, and the first matching entry
    // is used. A models value that is not an array, or a listing that is not an object, counts as
    // no listing and leaves the template values.
    Built b = build("other", {"m"}, c.builtin, {});
    ASSERT_EQ(b.entries.size(), 2u) << c.name;
    const json& e = b.entries[1];
    EXPECT_EQ(e["display_name"], c.display) << c.name;
    EXPECT_EQ(e["shell_type"], c.shell) << c.name;
    // Without a description of its own, the description is the display name plus the suffix.
    EXPECT_EQ(e["description"], c.display.get<std::string>() + " (via Tessary)") << c.name;
    // The list settings are ours whatever the built-in entry said.
    EXPECT_EQ(e["visibility"], "list") << c.name;
    EXPECT_EQ(e["priority"], 1) << c.name;
    EXPECT_EQ(e["supported_in_api"], true) << c.name;
    EXPECT_EQ(e["upgrade"], nullptr) << c.name;
    EXPECT_EQ(e["availability_nux"], nullptr) << c.name;
  }
}

TEST(CodexCatalog, DescriptionAndDisplayName) {
  // The built-in description is never used in these cases: the record's text description wins,
  // otherwise the display name gets the suffix. A display name that is empty or not text falls
  // back to the id.
  json builtin = builtin_list({{{"slug", "m"}, {"display_name", "Built"}, {"description", "Codex's own"}}});
  const struct {
    const char* name;
    std::optional<json> builtin;
    json fields;
    const char* display;
    const char* description;
  } cases[] = {
      {"gateway description wins", builtin, {{"description", "Gateway"}}, "Built", "Gateway (via Tessary)"},
      {"gateway name, no description", builtin, {{"display_name", "Gw"}}, "Gw", "Gw (via Tessary)"},
      {"description not a text", builtin, {{"description", 5}}, "Built", "Built (via Tessary)"},
      {"empty name becomes the id", std::nullopt, {{"display_name", ""}}, "m", "m (via Tessary)"},
      {"name not a text", std::nullopt, {{"display_name", json::array()}}, "m", "m (via Tessary)"},
  };
  for (const auto& c : cases) {
    Built b = build("m", {}, c.builtin, {info("m", c.fields)});
    EXPECT_EQ(b.entries[0]["display_name"], c.display) << c.name;
    EXPECT_EQ(b.entries[0]["description"], c.description) << c.name;
  }
}

// Traced from the cases: the record's window wins over the built-in one, and a window that is
// zero, negative, fractional or text falls back to 32768 and counts as a default.
// max_context_window is then raised to the window when smaller or missing, so 200000 with max 1000
// gives 200000, while 1000 with 400000 keeps 400000. Once the window has fallen back, the max is
// 32768 whatever the built-in entry said.
TEST(CodexCatalog, ContextSizes) {
  const struct {
    const char* name;
    json builtin;  // extra keys of the built-in entry
    json fields;   // nullptr: no model information
    json context, max;
    size_t defaults;
    // clang-format off
  } cases[] = {
      {"built-in size, max missing", {{"context_window", 200000}}, nullptr, 200000, 200000, 0},
      {"built-in size, max smaller", {{"context_window", 200000}, {"max_context_window", 1000}}, nullptr, 200000,
       200000, 0},
      {"built-in size, max larger stays", {{"context_window", 1000}, {"max_context_window", 400000}}, nullptr, 1000,
       400000, 0},
      {"small size keeps the template max", {{"context_window", 1000}}, nullptr, 1000, 32768, 0},
      {"gateway size wins", {{"context_window", 200000}, {"max_context_window", 90000}}, {{"context_window", 64000}},
       64000, 90000, 0},
      {"gateway max not a number", json::object(), {{"context_window", 64000}, {"max_context_window", "big"}}, 64000,
       64000, 0},
      {"gateway max negative", json::object(), {{"context_window", 64000}, {"max_context_window", -1}}, 64000, 64000,
       0},
      {"gateway zero wins over built-in", {{"context_window", 200000}}, {{"context_window", 0}}, 32768, 32768, 1},
      {"fraction", {{"context_window", 128000.0}}, nullptr, 32768, 32768, 1},
      {"negative", {{"context_window", -5}}, nullptr, 32768, 32768, 1},
      {"text", {{"context_window", "128000"}}, nullptr, 32768, 32768, 1},
      {"defaulted drops a larger built-in max", {{"max_context_window", 900000}}, nullptr, 32768, 32768, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    json entry = c.builtin;
    entry["slug"] = "m";
    std::vector<ModelInfo> infos;
    if (!c.fields.is_null()) infos.push_back(info("m", c.fields));
    // Model m is both the only id and the built-in slug, so entries[0] is the merged entry.
    Built b = build("m", {}, builtin_list({entry}), infos);
    EXPECT_EQ(b.entries[0]["context_window"], c.context) << c.name;
    EXPECT_EQ(b.entries[0]["max_context_window"], c.max) << c.name;
    EXPECT_EQ(b.defaults, c.defaults) << c.name;
  }
}

// Traced from the cases: without a record, the built-in levels and default stay as they are. A
// record with no list of its own gets all eight words, keeps the built-in description of a known
// word and places unknown efforts after them. A record's own list is sorted by rank with
// non-object items dropped, and false flags remove words in either case. An empty list or
// reasoning off leaves no levels and a null default.
TEST(CodexCatalog, ReasoningLevels) {
  // An effort outside the eight words, which sorts after all of them.
  json custom = {{"effort", "persistent"}, {"description", "keeps going"}};
  json high_described = {{"effort", "high"}, {"description", "Codex's text"}};
  const struct {
    const char* name;
    json builtin;  // extra keys of the built-in entry
    std::optional<ModelInfo> info;
    json levels, default_level;
  } cases[] = {
      {"no information: built-in list untouched",
       {{"supported_reasoning_levels", {custom, level("low")}}, {"default_reasoning_level", "low"}},
       std::nullopt,
       {custom, level("low")},
       "low"},
      {"no information, no levels", json::object(), std::nullopt, json::array(), nullptr},
      {"all eight words added", json::object(), info("m"), kAllLevels, "medium"},
      {"built-in words kept, unknown last",
       {{"supported_reasoning_levels", {custom, high_described}}, {"default_reasoning_level", "high"}},
       info("m"),
       {level("none"), level("minimal"), level("low"), level("medium"), high_described, level("xhigh"), level("max"),
        level("ultra"), custom},
       "high"},
      {"false flags drop built-in levels",
       {{"supported_reasoning_levels", levels({"none", "minimal", "low"})}},
       info("m", json::object(), {{"none", false}, {"minimal", false}, {"high", true}}),
       levels({"low", "medium", "high", "xhigh", "max", "ultra"}),
       "medium"},
      {"gateway list sorted and filtered",
       json::object(),
       info("m",
            {{"reasoning_levels", {level("high"), custom, level("low"), json("medium"), level("max")}},
             {"default_reasoning_level", "xhigh"}},
            {{"max", false}}),
       {level("low"), level("high"), custom},
       "low"},
      {"gateway empty list",
       {{"supported_reasoning_levels", kAllLevels}},
       info("m", {{"reasoning_levels", json::array()}}),
       json::array(),
       nullptr},
      {"reasoning off",
       {{"supported_reasoning_levels", kAllLevels}, {"default_reasoning_level", "high"}},
       info("m", json::object(), {}, true),
       json::array(),
       nullptr},
      {"default not among the levels, no medium", json::object(),
       info("m", {{"reasoning_levels", levels({"high", "low"})}, {"default_reasoning_level", "none"}}),
       levels({"low", "high"}), "low"},
  };
  for (const auto& c : cases) {
    json entry = c.builtin;
    entry["slug"] = "m";
    std::vector<ModelInfo> infos;
    if (c.info) infos.push_back(*c.info);
    // The default is kept when it survives among the levels, otherwise medium when present,
    // otherwise the lowest-ranked level: xhigh missing from low and high gives low.
    Built b = build("m", {}, builtin_list({entry}), infos);
    EXPECT_EQ(b.entries[0]["supported_reasoning_levels"], c.levels) << c.name;
    EXPECT_EQ(b.entries[0]["default_reasoning_level"], c.default_level) << c.name;
  }
}

// Reasoning off also disables summaries and sets their default to none, over a built-in entry that
// enabled them.
TEST(CodexCatalog, ReasoningOffClearsSummaries) {
  json entry = {{"slug", "m"}, {"supports_reasoning_summaries", true}, {"default_reasoning_summary", "auto"}};
  Built b = build("m", {}, builtin_list({entry}), {info("m", json::object(), {}, true)});
  EXPECT_EQ(b.entries[0]["supports_reasoning_summaries"], false);
  EXPECT_EQ(b.entries[0]["default_reasoning_summary"], "none");
}

TEST(CodexCatalog, CapabilitiesComeFromTheSources) {
  json entry = {{"slug", "m"},
                {"support_verbosity", true},
                {"default_verbosity", "low"},
                {"input_modalities", {"text", "image"}},
                {"supports_parallel_tool_calls", true}};
  // m takes verbosity support and parallel calls from its built-in entry and its default verbosity
  // from the record, which wins. n has no built-in entry, so its modalities come from its record
  // and parallel calls stay false as in the template.
  Built b = build("m", {"n"}, builtin_list({entry}),
                  {info("m", {{"default_verbosity", "high"}}), info("n", {{"input_modalities", {"text", "image"}}})});
  EXPECT_EQ(b.entries[0]["support_verbosity"], true);
  EXPECT_EQ(b.entries[0]["default_verbosity"], "high");
  EXPECT_EQ(b.entries[0]["supports_parallel_tool_calls"], true);
  EXPECT_EQ(b.entries[1]["input_modalities"], json({"text", "image"}));
  EXPECT_EQ(b.entries[1]["supports_parallel_tool_calls"], false);
}

// The record of each capability key of a listing entry, in the catalog's
// names.
TEST(CodexCatalog, CapabilityKeysAndAliases) {
  for (const auto& c : testing::kFieldsCases) {
    // Once on the entry itself, once inside model_info: the lookup finds both.
    for (bool nested : {false, true}) {
      // The listing entry is a chat-mode model named a, with the case's keys either directly on it
      // or inside model_info.
      std::string entry = nested ? R"({"model_name":"a","mode":"chat","model_info":{)" + std::string(c.source) + "}}"
                                 : R"({"model_name":"a","mode":"chat",)" + std::string(c.source) + "}";
      // a is passed as the one verified id, so exactly one record is expected.
      auto r = parse_model_info({"a"}, json::parse(R"({"data":[)" + entry + "]}"));
      ASSERT_TRUE(r && r->size() == 1) << entry;
      json fields = json::object();
      set_catalog_fields(fields, r->front());
      json want = json::parse(c.fields);
      EXPECT_TRUE(json_equal(fields, want)) << entry << "\n got " << fields.dump();
    }
  }
}

TEST(CodexCatalog, EffortRank) {
  // Ranks follow the order of kAllLevels and the word's case does not matter. A bare string ranks
  // like a level with that effort, and a non-text effort ranks past every known word.
  EXPECT_EQ(effort_rank(level("none")), 0u);
  EXPECT_EQ(effort_rank(level("ultra")), 7u);
  EXPECT_EQ(effort_rank(level("Medium")), effort_rank(json("medium")));
  EXPECT_GT(effort_rank(json{{"effort", 3}}), 7u);
}

// From a real LiteLLM proxy's listing: its Codex models with their levels,
// its float limits as context sizes, no levels for the models that do not
// reason (null there) and the effort levels for those that do.
TEST(CodexCatalog, FromALiteLlmProxy) {
  // Every model in the fixture is verified and gpt-5-codex is the chosen model; 14 entries result
  // and none needs the window fallback.
  auto infos = testing::litellm_model_infos();
  std::vector<std::string> verified;
  for (const auto& i : infos) verified.push_back(i.id);
  Built b = build("gpt-5-codex", verified, std::nullopt, infos);
  EXPECT_EQ(b.count, 14u);
  EXPECT_EQ(b.defaults, 0u);

  std::map<std::string, json> by_slug;
  // Entries are keyed by slug so the checks below do not depend on catalog order beyond the first
  // entry.
  for (const auto& e : b.entries) by_slug[e["slug"].get<std::string>()] = e;
  const json none = json::array();
  const struct {
    const char* slug;
    json context, levels, default_level;
    bool summaries_off;  // default_reasoning_summary "none"
  } cases[] = {
      {"gpt-5-codex", 272000, levels({"minimal", "low", "medium", "high", "max", "ultra"}), "medium", false},
      {"o3", 200000, kAllLevels, "medium", false},
      {"claude-opus-4-5", 200000, kAllLevels, "medium", false},
      {"gpt-4o", 128000, none, nullptr, true},
      {"gpt-4.1-mini", 1047576, none, nullptr, true},
      {"xai/grok-4-fast-reasoning", 2000000, none, nullptr, true},
      {"qwen-coder-local", 32768, none, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug);
    ASSERT_TRUE(by_slug.count(c.slug));
    const json& e = by_slug[c.slug];
    EXPECT_EQ(e["context_window"], c.context);
    EXPECT_EQ(e["max_context_window"], c.context);
    EXPECT_EQ(e["supported_reasoning_levels"], c.levels);
    EXPECT_EQ(e["default_reasoning_level"], c.default_level);
    // e is const, and operator[] on a const json with a missing key is undefined, so value()
    // supplies null for entries without a summary default; only the non-reasoning models get none.
    EXPECT_EQ(e.value("default_reasoning_summary", json()) == "none", c.summaries_off);
    if (c.summaries_off) {
      EXPECT_EQ(e["supports_reasoning_summaries"], false);
    }
  }
  // The chosen model is placed ahead of the other verified ids.
  EXPECT_EQ(b.entries[0]["slug"], "gpt-5-codex");
}

}  // namespace
}  // namespace tessary
