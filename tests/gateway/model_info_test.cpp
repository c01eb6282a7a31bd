/*
 * Tests how a model listing becomes chat model records. parse_model_info reads a parsed JSON tree,
 * while read_model_info and read_chat_model_names read the raw text, and the three must agree.
 * Entries are chosen by name and by chat or responses mode. Each key is looked up in model_info
 * before the entry's top level. Reasoning levels and per-level flags come from several keys, and
 * one name's deployments merge into a record that keeps only what they share. Table tests cover
 * each helper alone, and a recorded LiteLLM listing checks the whole path on real data.
 */
#include "gateway/model_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "support/litellm.hpp"
#include "support/model_info_cases.hpp"
#include "support/model_record.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using testing::kFieldsCases;
using testing::model_record;
using testing::record_fields;

// Wraps comma-separated JSON values in a data array: `{"id":"a"}` becomes {"data":[{"id":"a"}]}.
json listing(const std::string& entries) { return json::parse(R"({"data":[)" + entries + "]}"); }

// Ids in the order the records come back, which later tests compare against expected orders.
std::vector<std::string> ids_of(const std::vector<ModelInfo>& infos) {
  std::vector<std::string> out;
  for (const auto& i : infos) out.push_back(i.id);
  return out;
}

// Any root whose data is not an array is refused, including an array root and a null data. An
// empty data array gives an empty list, not an error.
TEST(ParseModelInfo, RefusesOnlyARootWithoutADataArray) {
  for (const char* doc : {"[]", "null", "{}", R"({"data":{}})", R"({"data":null})", R"({"data":"x"})"})
    EXPECT_FALSE(parse_model_info({"a"}, json::parse(doc))) << doc;
  auto empty = parse_model_info({"a"}, json::parse(R"({"data":[]})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The refusal's error is kInvalidModelInfo, even when no names were requested.
  EXPECT_EQ(parse_model_info({}, json::parse("[]")).error(), kInvalidModelInfo);
}

// entries are the data elements as text, and ids the records expected when a and b are requested.
struct SelectCase {
  const char* entries;
  std::vector<std::string> ids;
};

// Which entries make a record: the name rule, the requested set, the chat test.
const SelectCase kSelectCases[] = {
    // Name: own model_name when present (whatever its value), else own id.
    {R"({"id":"a","mode":"chat"})", {"a"}},
    {R"({"model_name":null,"id":"a","mode":"chat"})", {}},
    {R"({"model_name":5,"id":"a","mode":"chat"})", {}},
    {R"({"model_name":"  ","id":"a","mode":"chat"})", {}},
    {R"({"model_name":" a\u3000","mode":"chat"})", {"a"}},
    {R"({"model_info":{"id":"a","mode":"chat"}})", {}},
    {R"({"model_name":"A","mode":"chat"})", {}},
    {R"({"model_name":"unrequested","mode":"chat"})", {}},
    {R"("a",5,null,["a"])", {}},
    // Chat test: lookup(mode), then lookup(type) only when mode finds nothing.
    {R"({"model_name":"a","model_info":{"mode":null},"mode":"chat"})", {"a"}},
    {R"({"model_name":"a","model_info":{"mode":"chat"},"mode":"embedding"})", {"a"}},
    {R"({"model_name":"a","mode":"Chat"})", {}},
    {R"({"model_name":"a"})", {}},
    {R"({"model_name":"a","type":"chat"})", {"a"}},
    {R"({"model_name":"a","mode":"completion","type":"chat"})", {}},
    {R"({"model_name":"a","model_info":"chat","mode":"chat"})", {"a"}},
    // Models served only through the Responses API are chat models too.
    {R"({"model_name":"a","model_info":{"mode":"responses"}})", {"a"}},
    {R"({"model_name":"a","type":"responses"})", {"a"}},
    {R"({"model_name":"a","mode":"Responses"})", {}},
    {R"({"model_name":"a","mode":"responses"},{"model_name":"a","mode":"embedding"})", {}},
    // A name with any non-chat deployment is left out, whichever comes first.
    {R"({"model_name":"a","mode":"chat"},{"model_name":"a","mode":"embedding"})", {}},
    {R"({"model_name":"a","mode":"embedding"},{"model_name":"a","mode":"chat"})", {}},
    {R"({"model_name":"b","mode":"chat"},{"model_name":"a","mode":"chat"},{"model_name":"b","mode":"chat"})",
     {"a", "b"}},
};

// Every case asks for a and b, so "A" or "unrequested" gives no record. A name that fails the chat
// test in any of its deployments gives none either.
TEST(ParseModelInfo, NameRuleAndChatTest) {
  for (const auto& c : kSelectCases) {
    auto r = parse_model_info({"a", "b"}, listing(c.entries));
    ASSERT_TRUE(r) << c.entries;
    EXPECT_EQ(ids_of(*r), c.ids) << c.entries;
  }
}

// Lookup tries model_info[k] first, then the entry's own k. A null inside model_info falls
// through, and a model_info that is no object is passed over. Any other present value wins
// whatever its type, e.g. "x" over 2. A null at the top level reads as absent.
TEST(ModelInfoLookup, ModelInfoFirstNullFallsThroughWrongFormDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"model_info":{"k":1},"k":2})", "1"},
      {R"({"model_info":{"k":null},"k":2})", "2"},
      {R"({"model_info":{"k":"x"},"k":2})", R"("x")"},
      {R"({"model_info":[],"k":2})", "2"},
      {R"({"k":2})", "2"},
      {R"({"k":null})", "absent"},
      {R"({"model_info":{"k":null}})", "absent"},
      {R"({})", "absent"},
  };
  for (const auto& [entry, want] : cases) {
    json parsed = json::parse(entry);
    const json* v = model_info_lookup(parsed, "k");
    // dump shows the value that was found, so 1 and "x" are told apart.
    EXPECT_EQ(v ? v->dump() : "absent", want) << entry;
  }
}

// For a, max_output_tokens 0 is passed over for max_tokens 4096, and supports_reasoning false
// turns reasoning off. For b, the string "false" is no boolean and leaves reasoning on.
TEST(ParseModelInfo, RecordFlagsAndOutputLimit) {
  auto r = parse_model_info(
      {"a", "b", "c"},
      listing(R"({"model_name":"a","mode":"chat","supports_reasoning":false,"max_output_tokens":0,"max_tokens":4096,)"
              R"("model_info":{"supports_high_reasoning_effort":true,"supports_xhigh_reasoning_effort":null,)"
              R"("supports_low_reasoning_effort":"yes"},"supports_xhigh_reasoning_effort":false},)"
              R"({"model_name":"b","mode":"chat","supports_reasoning":"false","max_output_tokens":8192},)"
              R"({"model_name":"c","mode":"chat","max_tokens":4096.0})"));
  ASSERT_TRUE(r && r->size() == 3);
  const auto& a = (*r)[0];
  EXPECT_TRUE(a.reasoning_off);
  EXPECT_EQ(a.max_output_tokens, 4096u);
  // high comes from model_info. xhigh is false from the top level after model_info's null. low
  // gives no flag, since "yes" is no boolean.
  EXPECT_EQ(a.level_flags, (std::map<std::string, bool>{{"high", true}, {"xhigh", false}}));
  EXPECT_FALSE((*r)[1].reasoning_off);
  EXPECT_EQ((*r)[1].max_output_tokens, 8192u);
  // A whole number written as a float is a limit like any other.
  EXPECT_EQ((*r)[2].max_output_tokens, 4096u);
}

// supports_reasoning false turns reasoning off; so does saying nothing of it
// (LiteLLM's null), unless something else of the entry speaks of reasoning.
TEST(ParseModelInfo, ReasoningOffWhenStatedFalseOrNothingSpeaksOfIt) {
  // A false supports_reasoning turns reasoning off even beside level lists. Anything else that
  // speaks of reasoning keeps it on: a non-false supports_reasoning, any level list array (even
  // empty or of unknown words), a true effort flag, or a string default. A string list, false or
  // null flags, a string "true" flag and a numeric default do not count.
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {R"("supports_reasoning":null)", true},
      {R"("supports_reasoning":false)", true},
      {R"("supports_reasoning":false,"supported_reasoning_levels":["low"],"default_reasoning_level":"low")", true},
      {R"("supports_reasoning":true)", false},
      {R"("supports_reasoning":"false")", false},
      {R"("model_info":{"supports_reasoning":null},"supports_reasoning":true)", false},
      {R"("supported_reasoning_levels":["low"])", false},
      {R"("supported_reasoning_levels":[])", false},
      {R"("supported_reasoning_levels":["extreme"])", false},
      {R"("reasoning_effort_levels":["high"])", false},
      {R"("supported_reasoning_levels":"high")", true},
      {R"("supports_high_reasoning_effort":true)", false},
      {R"("supports_none_reasoning_effort":false,"supports_xhigh_reasoning_effort":null)", true},
      {R"("supports_medium_reasoning_effort":"true")", true},
      {R"("default_reasoning_effort":"medium")", false},
      {R"("default_reasoning_level":"")", false},
      {R"("default_reasoning_level":5)", true},
  };
  for (const auto& [source, off] : cases) {
    // The comma is added only when source is not empty, so the "" case gives an entry with name
    // and mode alone.
    std::string entry = R"({"model_name":"a","mode":"chat")" + std::string(*source ? "," : "") + source + "}";
    auto r = parse_model_info({"a"}, listing(entry));
    ASSERT_TRUE(r && r->size() == 1) << entry;
    EXPECT_EQ(r->front().reasoning_off, off) << entry;
  }
}

// A bare string must be an exact lower-case level word, with the word as its own description. An
// object needs a string effort. A description that is no string is replaced by the effort, but an
// empty string is kept.
TEST(ReasoningLevelPreset, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("high")", R"({"description":"high","effort":"high"})"},
      {R"({"effort":"low","description":"Quick"})", R"({"description":"Quick","effort":"low"})"},
      {R"({"effort":"low","description":""})", R"({"description":"","effort":"low"})"},
      {R"({"effort":"low"})", R"({"description":"low","effort":"low"})"},
      {R"({"effort":"low","description":7})", R"({"description":"low","effort":"low"})"},
      {R"("High")", "nothing"},
      {R"(" low")", "nothing"},
      {R"("extreme")", "nothing"},
      {R"({"effort":3})", "nothing"},
      {R"({"description":"x"})", "nothing"},
      {"5", "nothing"},
      {"null", "nothing"},
      {R"(["low"])", "nothing"},
  };
  for (const auto& [element, want] : cases) {
    // A fresh seen set for each case, so no element is refused as a repeat.
    std::set<std::string> seen;
    auto p = reasoning_level_preset(seen, json::parse(element));
    std::string shown = p ? json({{"description", p->description}, {"effort", p->effort}}).dump() : "nothing";
    EXPECT_EQ(shown, want) << element;
  }
  // One seen set across calls: medium as a string is taken, and medium again as an object is
  // refused by its effort. The other level words are each still accepted.
  std::set<std::string> seen;
  EXPECT_TRUE(reasoning_level_preset(seen, "medium"));
  EXPECT_FALSE(reasoning_level_preset(seen, json::parse(R"({"effort":"medium","description":"again"})")));
  for (auto word : kReasoningLevels) EXPECT_TRUE(reasoning_level_preset(seen, std::string(word)) || word == "medium");
}

// Only a boolean makes a flag. A null in model_info falls through to the top level, but a
// non-boolean value there decides, so "true" in model_info gives nothing despite the top-level
// true.
TEST(LevelSupportFlag, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"model_info":{"supports_high_reasoning_effort":true}})", "high=true"},
      {R"({"model_info":{"supports_high_reasoning_effort":null},"supports_high_reasoning_effort":false})",
       "high=false"},
      {R"({"supports_high_reasoning_effort":"true"})", "nothing"},
      {R"({"model_info":{"supports_high_reasoning_effort":"true"},"supports_high_reasoning_effort":true})", "nothing"},
      {R"({})", "nothing"},
  };
  for (const auto& [entry, want] : cases) {
    auto f = level_support_flag(json::parse(entry), "high");
    EXPECT_EQ(f ? f->first + "=" + (f->second ? "true" : "false") : "nothing", want) << entry;
  }
  // The returned word is the one asked for, here xhigh.
  auto x = level_support_flag(json::parse(R"({"supports_xhigh_reasoning_effort":true})"), "xhigh");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->first, "xhigh");
}

// A record named m, built through model_record from the given fields, flags and off state, with
// the output limit set afterwards.
ModelInfo deployment(const char* fields, std::map<std::string, bool> flags = {}, bool off = false,
                     std::optional<uint64_t> max_out = std::nullopt) {
  ModelInfo m = model_record("m", json::parse(fields), std::move(flags), off);
  m.max_output_tokens = max_out;
  return m;
}

// Level objects with a "D " prefix on each description: levels({"low"}) is [{"description":"D
// low","effort":"low"}].
json levels(std::initializer_list<const char*> words) {
  json out = json::array();
  for (const char* w : words) out.push_back({{"description", std::string("D ") + w}, {"effort", w}});
  return out;
}

// Wraps a level list into the fields object deployment() expects.
std::string with_levels(const json& l) { return json{{"reasoning_levels", l}}.dump(); }

// A field survives only when every deployment has it with an equal value. Arrays compare in order,
// so ["text","image"] and ["image","text"] drop input_modalities.
TEST(MergeModelEntries, FieldsSharedByEveryDeployment) {
  struct Case {
    std::vector<const char*> deployments;
    const char* merged;
  };
  const Case cases[] = {
      {{R"({"context_window":1000,"max_context_window":2000})"},
       R"({"context_window":1000,"max_context_window":2000})"},
      {{R"({"context_window":1000,"max_context_window":2000})", R"({"context_window":900,"max_context_window":2000})"},
       R"({"max_context_window":2000})"},
      {{R"({"context_window":1000})", R"({"context_window":1000,"display_name":"x"})"}, R"({"context_window":1000})"},
      {{R"({"display_name":"x"})", R"({"display_name":"x"})", R"({})"}, "{}"},
      {{R"({"verbosity":false})", R"({"verbosity":true})"}, "{}"},
      {{R"({"verbosity":false})", R"({"verbosity":false})"}, R"({"verbosity":false})"},
      {{R"({"default_verbosity":"low"})", R"({"default_verbosity":"high"})"}, "{}"},
      {{R"({"input_modalities":["text","image"]})", R"({"input_modalities":["image","text"]})"}, "{}"},
  };
  for (const auto& c : cases) {
    std::vector<ModelInfo> entries;
    for (const char* f : c.deployments) entries.push_back(deployment(f));
    auto m = merge_model_entries(std::move(entries));
    ASSERT_TRUE(m);
    json fields = record_fields(*m);
    EXPECT_TRUE(json_equal(fields, json::parse(c.merged))) << c.merged << " got " << fields.dump();
  }
}

// [low,medium,high] against [xhigh,high,medium] gives [medium,high], in the first deployment's
// order. A deployment without a list drops the merged list, but an empty first list stays [].
TEST(MergeModelEntries, ReasoningLevelsIntersectInTheFirstDeploymentsOrder) {
  struct Case {
    std::vector<std::optional<json>> lists;  // nullopt: no level list
    std::optional<json> merged;
  };
  const Case cases[] = {
      {{levels({"low", "medium", "high"}), levels({"xhigh", "high", "medium"})}, levels({"medium", "high"})},
      {{levels({"low"}), levels({"high"})}, json::array()},
      {{levels({"low"}), std::nullopt}, std::nullopt},
      {{json::array(), std::nullopt}, json::array()},
      {{std::nullopt, std::nullopt}, std::nullopt},
      {{levels({"high", "low"})}, levels({"high", "low"})},
  };
  for (const auto& c : cases) {
    std::vector<ModelInfo> entries;
    for (const auto& l : c.lists) entries.push_back(deployment(l ? with_levels(*l).c_str() : "{}"));
    // The second deployment's descriptions differ; the first one's are kept.
    if (entries.size() > 1 && c.lists[1])
      for (auto& l : *entries[1].reasoning_levels) l.description = "other";
    auto m = merge_model_entries(std::move(entries));
    ASSERT_TRUE(m);
    json fields = record_fields(*m);
    auto it = fields.find("reasoning_levels");
    if (c.merged) {
      ASSERT_NE(it, fields.end());
      EXPECT_TRUE(json_equal(*it, *c.merged)) << it->dump();
    } else {
      EXPECT_EQ(it, fields.end());
    }
  }
}

// A flag is kept only for a word every deployment has, and a false anywhere wins: high becomes
// false, and none is dropped. One off deployment turns the record off, and the output limit is the
// smaller, 4096.
TEST(MergeModelEntries, FlagsOffAndOutputLimit) {
  std::vector<ModelInfo> entries;
  entries.push_back(deployment("{}", {{"high", true}, {"low", true}, {"none", true}}, false, 8192));
  entries.push_back(deployment("{}", {{"high", false}, {"low", true}}, true, 4096));
  auto m = merge_model_entries(std::move(entries));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->level_flags, (std::map<std::string, bool>{{"high", false}, {"low", true}}));
  EXPECT_TRUE(m->reasoning_off);
  EXPECT_EQ(m->max_output_tokens, 4096u);

  entries.clear();
  // A deployment with no output limit leaves the merged record with none, and two deployments that
  // are not off merge to not off.
  entries.push_back(deployment("{}", {}, false, 8192));
  entries.push_back(deployment("{}"));
  m = merge_model_entries(std::move(entries));
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->max_output_tokens.has_value());
  EXPECT_FALSE(m->reasoning_off);

  // No deployment, no record (a name with one that is no chat model never gets here).
  EXPECT_FALSE(merge_model_entries({}));
}

// context_window 5 also yields max_context_window 5. The level list takes its words as
// descriptions, max_tokens 9 is the output limit, and supports_reasoning false turns reasoning
// off.
TEST(MergeModelEntries, OneDeploymentIsUnchanged) {
  auto r = parse_model_info(
      {"m"}, listing(R"({"model_name":"m","mode":"chat","context_window":5,"supported_reasoning_levels":["low"],)"
                     R"("supports_low_reasoning_effort":true,"max_tokens":9,"supports_reasoning":false})"));
  ASSERT_TRUE(r && r->size() == 1);
  const auto& m = r->front();
  EXPECT_EQ(record_fields(m).dump(),
            R"({"context_window":5,"max_context_window":5,"reasoning_levels":[{"description":"low","effort":"low"}]})");
  EXPECT_EQ(m.level_flags, (std::map<std::string, bool>{{"low", true}}));
  EXPECT_EQ(m.max_output_tokens, 9u);
  EXPECT_TRUE(m.reasoning_off);
}

// gpt's deployments merge: supports_vision differs, so no input_modalities; the level lists
// intersect to medium and high; and the limit is the smaller, 4096. solo is a record of its own.
TEST(ParseModelInfo, DeploymentsOfOneNameMergeThroughTheListing) {
  auto r = parse_model_info(
      {"gpt", "solo"},
      listing(R"({"model_name":"gpt","model_info":{"mode":"chat","context_window":128000,"max_output_tokens":8192,)"
              R"("supported_reasoning_levels":["low","medium","high"],"supports_vision":true}},)"
              R"({"model_name":"solo","mode":"chat"},)"
              R"({"model_name":"gpt","model_info":{"mode":"chat","context_window":128000,"max_output_tokens":4096,)"
              R"("supported_reasoning_levels":["medium","high","xhigh"],"supports_vision":false}})"));
  ASSERT_TRUE(r);
  ASSERT_EQ(ids_of(*r), (std::vector<std::string>{"gpt", "solo"}));
  EXPECT_EQ(record_fields((*r)[0]).dump(),
            R"({"context_window":128000,"max_context_window":128000,"reasoning_levels":)"
            R"([{"description":"medium","effort":"medium"},{"description":"high","effort":"high"}]})");
  EXPECT_EQ((*r)[0].max_output_tokens, 4096u);
}

// The records as one text: ids, fields, flags and limits.
std::string shown_records(const Result<std::vector<ModelInfo>>& r) {
  // An error shows as its message, so a failed read and a record list compare as plain strings.
  if (!r) return "error: " + r.error();
  std::string out;
  for (const auto& m : *r) {
    out += m.id + " " + record_fields(m).dump() + (m.reasoning_off ? " off" : "") +
           " out=" + (m.max_output_tokens ? std::to_string(*m.max_output_tokens) : "-");
    for (const auto& [word, on] : m.level_flags) out += " " + word + "=" + (on ? "1" : "0");
    out += "\n";
  }
  return out;
}

// Reading the listing's text gives what reading its tree gives, on every
// listing of this file and on the forms only a text can take; so does
// reading only the names.
TEST(ReadModelInfo, TheTextReadsAsItsTree) {
  // Each listing comes with its requested names. It covers every select case, and every fields
  // case both at the top level and inside model_info.
  std::vector<std::pair<std::vector<std::string>, std::string>> listings;
  auto text = [](const std::string& entries) { return R"({"data":[)" + entries + "]}"; };
  for (const auto& c : kSelectCases) listings.push_back({{"a", "b"}, text(c.entries)});
  for (const auto& c : kFieldsCases) {
    listings.push_back({{"a"}, text(R"({"model_name":"a","mode":"chat",)" + std::string(c.source) + "}")});
    listings.push_back(
        {{"a"}, text(R"({"model_name":"a","mode":"chat","model_info":{)" + std::string(c.source) + "}}")});
  }
  // Adds the flag, merge and duplicate-key listings, plus keys no record reads, asked for a, b and
  // c.
  const char* const more[] = {
      R"({"model_name":"a","mode":"chat","supports_reasoning":false,"max_output_tokens":0,"max_tokens":4096,)"
      R"("model_info":{"supports_high_reasoning_effort":true,"supports_xhigh_reasoning_effort":null,)"
      R"("supports_low_reasoning_effort":"yes"},"supports_xhigh_reasoning_effort":false},)"
      R"({"model_name":"b","mode":"chat","supports_reasoning":"false","max_output_tokens":8192},)"
      R"({"model_name":"c","mode":"chat","max_tokens":4096.0})",
      R"({"model_name":"a","model_info":{"mode":"chat","context_window":128000,"max_output_tokens":8192,)"
      R"("supported_reasoning_levels":["low","medium","high"],"supports_vision":true}},)"
      R"({"model_name":"b","mode":"chat"},)"
      R"({"model_name":"a","model_info":{"mode":"chat","context_window":128000,"max_output_tokens":4096,)"
      R"("supported_reasoning_levels":["medium","high","xhigh"],"supports_vision":false}})",
      // A key given twice counts by its last value, at every level.
      R"({"model_name":"b","model_name":"a","mode":"embedding","mode":"chat","context_window":1,"context_window":7})",
      R"({"model_name":"a","model_info":{"mode":"chat","context_window":5},"model_info":{"mode":"chat"}})",
      R"({"model_name":"a","mode":"chat","model_info":{"context_window":5},"model_info":null})",
      R"({"model_name":"a","mode":"chat","model_info":{"context_window":5,"context_window":null}})",
      R"({"model_name":"a","mode":"responses","supports_reasoning":null,"default_reasoning_effort":"low"},)"
      R"({"model_name":"b","mode":"chat","model_info":{"supports_reasoning":null,"max_output_tokens":8192.0}},)"
      R"({"model_name":"c","type":"responses","supports_low_reasoning_effort":true})",
      // Keys no record reads, whatever they hold.
      R"({"model_name":"a","mode":"chat","litellm_params":{"model":"x","rpm":[1,{"k":[]}]},"model_info":)"
      R"({"id":"u","litellm_provider":"p","model_info":{"mode":"embedding"},"input_cost_per_token":2.5e-06}})",
  };
  for (const char* entries : more) listings.push_back({{"a", "b", "c"}, text(entries)});
  // Whole texts whose trees depend on parsing rules: repeated data keys, the out-of-range number
  // 1e400, trailing text, an array root, a lone surrogate and empty input.
  const char* const whole[] = {
      R"({"data":[{"model_name":"a","mode":"chat"}],"data":{}})",
      R"({"data":{},"data":[{"model_name":"a","mode":"chat"}]})",
      R"({"data":[{"model_name":"a","mode":"chat"}],"data":[]})",
      R"({"other":[1e400],"data":[]})",
      R"({"data":[{"model_name":"a","mode":"chat","litellm_params":{"rpm":1e400}}]})",
      R"({"data":[{"model_name":"a","mode":"chat"}]} [])",
      R"([{"model_name":"a","mode":"chat"}])",
      R"({"data":[{"model_name":"a","mode":"chat","description":"\ud800"}]})",
      "",
  };
  for (const char* listing : whole) listings.push_back({{"a"}, listing});

  for (const auto& [requested, listing] : listings) {
    auto tree = read_json(listing);
    // Whenever read_json refuses a text, the text reader must refuse it too, with
    // kInvalidModelInfo.
    std::string expected = tree ? shown_records(parse_model_info(requested, *tree))
                                : "error: " + std::string(kInvalidModelInfo);
    EXPECT_EQ(shown_records(read_model_info(requested, listing)), expected) << listing;
    // Names only: the records' ids, without the records.
    auto names = read_chat_model_names(requested, listing);
    auto records = read_model_info(requested, listing);
    ASSERT_EQ(names.ok(), records.ok()) << listing;
    if (names) {
      EXPECT_EQ(*names, ids_of(*records)) << listing;
    } else {
      EXPECT_EQ(names.error(), kInvalidModelInfo) << listing;
    }
  }
}

// The records come in byte order of their names whatever the order of the
// names asked for, each name's deployments merged in listing order.
TEST(ReadModelInfo, RecordsInByteOrderWhateverTheOrderAskedFor) {
  // "Alpha" sorts first because upper-case bytes come before lower-case ones. zeta's two
  // deployments keep context_window 5 and the shared vision flag as input_modalities, and lose
  // their differing display_name.
  const std::string listing =
      R"({"data":[{"model_name":"mid","mode":"chat","display_name":"M"},)"
      R"({"model_name":"zeta","mode":"chat","context_window":5,"display_name":"Z1","supports_vision":true},)"
      R"({"model_name":"Alpha","mode":"chat"},)"
      R"({"model_name":"zeta","mode":"chat","context_window":5,"display_name":"Z2","supports_vision":true}]})";
  const std::string expected =
      R"(Alpha {} / mid {"display_name":"M"} / )"
      R"(zeta {"context_window":5,"input_modalities":["text","image"],"max_context_window":5} / )";
  // The third request names zeta twice and still gets one zeta record.
  for (const std::vector<std::string>& requested : std::vector<std::vector<std::string>>{
           {"Alpha", "mid", "zeta"}, {"zeta", "Alpha", "mid"}, {"mid", "zeta", "zeta", "Alpha"}}) {
    // The text reader and the tree reader must give the same records for every order.
    for (const auto& records :
         {read_model_info(requested, listing), parse_model_info(requested, json::parse(listing))}) {
      ASSERT_TRUE(records);
      std::string got;
      for (const auto& m : *records) got += m.id + " " + record_fields(m).dump() + " / ";
      EXPECT_EQ(got, expected) << requested.front();
    }
  }
}

// A real LiteLLM proxy's listing: its Responses-only models are offered, its
// float limits read, and its models that do not reason (null) are off.
TEST(ReadModelInfo, ALiteLlmProxysListing) {
  // The ids come from the recorded LiteLLM data and are sorted before the read.
  auto ids = testing::litellm_model_ids();
  std::sort(ids.begin(), ids.end());
  auto r = read_model_info(ids, testing::litellm_file("model_info.json"));
  ASSERT_TRUE(r) << r.error();
  std::string got;
  for (const auto& m : *r) {
    got += m.id + " context=" + (m.context_window ? std::to_string(*m.context_window) : "-") +
           " out=" + (m.max_output_tokens ? std::to_string(*m.max_output_tokens) : "-") +
           (m.reasoning_off ? " off" : "");
    for (const auto& [word, on] : m.level_flags) got += " " + word + "=" + (on ? "1" : "0");
    got += "\n";
  }
  // Not offered: the embedding model, and the Azure deployment LiteLLM
  // could not map (no mode). gpt-4.1-mini's two deployments are one model.
  EXPECT_EQ(got,
            "claude-opus-4-5 context=200000 out=64000\n"
            "codestral context=32000 out=8191 off\n"
            "deepseek/deepseek-reasoner context=131072 out=65536\n"
            "gemini-2.5-flash-lite context=1048576 out=65535\n"
            "gpt-4.1-mini context=1047576 out=32768 off\n"
            "gpt-5-codex context=272000 out=128000 minimal=1 none=0 xhigh=0\n"
            "gpt-5-pro context=400000 out=128000 minimal=1 none=0 xhigh=0\n"
            "gpt-5.3-codex context=272000 out=128000 minimal=1 none=0 xhigh=0\n"
            "openrouter/deepseek/deepseek-chat context=65536 out=8192 off\n"
            "qwen-coder-local context=32768 out=- off\n"
            "xai/grok-3-mini context=131072 out=131072\n"
            "xai/grok-4-fast-reasoning context=2000000 out=2000000 off\n");
  // The tree and the names-only read agree with the text.
  auto tree = read_json(testing::litellm_file("model_info.json"));
  // The tree read and the names-only read of the same file must match the text read above.
  ASSERT_TRUE(tree);
  EXPECT_EQ(shown_records(parse_model_info(ids, *tree)), shown_records(r));
  EXPECT_EQ(read_chat_model_names(ids, testing::litellm_file("model_info.json")).value(), ids_of(*r));
}

}  // namespace
}  // namespace tessary
