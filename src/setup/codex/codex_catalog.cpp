/*
 * Builds the Codex model catalog in two stages. plan_codex_catalog picks the ids, checks every
 * entry, and fully builds as JSON only those Codex has a built-in entry for;
 * CodexCatalogPlan::write then produces the text in pieces, writing every other entry straight
 * from typed values. Both ways lay out an entry as write_json_sorted would, so plain_entry repeats
 * set_catalog_fields, apply_reasoning_levels, settle_default_level and settle_context step for
 * step, and write_plain_entry spells out the sorted keys and indentation. The plan holds views and
 * pointers into its caller's inputs.
 */
#include "setup/codex/codex_catalog.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/json_out.hpp"
#include "core/text.hpp"
#include "formats/json_helpers.hpp"

namespace tessary {

namespace {

using nlohmann::json;

// Put in every entry's base_instructions; write_plain_entry escapes it once and reuses the text.
constexpr std::string_view kBaseInstructions =
    "You are a coding assistant. Help the user complete software tasks accurately. Inspect relevant files, "
    "make focused changes, and verify the result. Use the tools provided by the client and do not claim "
    "unsupported capabilities.";

// The starting values of every entry, kept unless a built-in entry or the gateway record replaces
// them. write_plain_entry writes the same fixed values as literal text, so a change here must be
// made there too.
json entry_template() {
  return json{
      {"slug", ""},
      {"display_name", ""},
      {"description", ""},
      {"context_window", kDefaultContextWindow},
      {"max_context_window", kDefaultContextWindow},
      {"default_reasoning_level", nullptr},
      {"supported_reasoning_levels", json::array()},
      {"shell_type", "shell_command"},
      {"visibility", "list"},
      {"supported_in_api", true},
      {"priority", 0},
      {"availability_nux", nullptr},
      {"upgrade", nullptr},
      {"base_instructions", kBaseInstructions},
      {"supports_reasoning_summaries", false},
      {"support_verbosity", false},
      {"default_verbosity", nullptr},
      {"apply_patch_tool_type", nullptr},
      {"truncation_policy", json{{"mode", "tokens"}, {"limit", 10000}}},
      {"supports_parallel_tool_calls", false},
      {"experimental_supported_tools", json::array()},
      {"input_modalities", json::array({"text"})},
  };
}

// The level's effort word, when it is an object with a text there.
const std::string* effort_of(const json& level) {
  // A level that is not an object or whose effort is not a string gives null, so callers skip it
  // instead of failing.
  if (!level.is_object()) return nullptr;
  auto it = level.find("effort");
  if (it == level.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// True when any level's effort equals word; levels without a readable effort never match.
bool names_effort(const json& levels, std::string_view word) {
  for (const auto& level : levels) {
    const std::string* effort = effort_of(level);
    if (effort && *effort == word) return true;
  }
  return false;
}

// The ids point into `model` and `model_ids`. A gateway may list a hundred
// thousand models: every lookup here is by hash.
std::vector<std::string_view> catalog_ids(std::string_view model, const std::vector<std::string>& model_ids) {
  // The selected model is taken first, so it gets index 0 and priority 0. Ids are trimmed before
  // the repeat check, so " m" and "m" count once; an id that trims to nothing is dropped.
  std::vector<std::string_view> ids;
  std::unordered_set<std::string_view> taken;
  auto take = [&](std::string_view text) {
    std::string_view id = trim_unicode_space(text);
    if (!id.empty() && taken.insert(id).second) ids.push_back(id);
  };
  take(model);
  for (const auto& id : model_ids) take(id);
  return ids;
}

// The first of each slug.
std::unordered_map<std::string_view, const json*> builtin_entries(const std::optional<json>& builtin) {
  // Anything but an object holding a "models" array yields an empty map, and every id is then made
  // the plain way. emplace keeps the first element of a repeated slug; the pointers point into
  // builtin.
  std::unordered_map<std::string_view, const json*> entries;
  if (!builtin || !builtin->is_object()) return entries;
  auto models = builtin->find("models");
  if (models == builtin->end() || !models->is_array()) return entries;
  for (const auto& element : *models) {
    if (!element.is_object()) continue;
    auto slug = element.find("slug");
    if (slug != element.end() && slug->is_string()) entries.emplace(slug->get_ref<const std::string&>(), &element);
  }
  return entries;
}

// The first of each id.
std::unordered_map<std::string_view, const ModelInfo*> infos_by_id(const std::vector<ModelInfo>& infos) {
  // emplace keeps the first record of a repeated id; later ones are never looked up.
  std::unordered_map<std::string_view, const ModelInfo*> by_id;
  by_id.reserve(infos.size());
  for (const auto& info : infos) by_id.emplace(info.id, &info);
  return by_id;
}

// Null for an id the map lacks; both maps hold pointers, so one helper serves both.
template <class Map>
auto find_in(const Map& map, std::string_view id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// One entry's text as an element of the "models" array of the catalog's
// sorted form: each line indented by two levels. JSON texts hold no raw
// line break, so the lines are the form's own.
void append_entry(std::string& out, std::string_view entry_text) {
  // Each line gets four spaces, and a break goes only between lines, so the entry ends without one
  // and the caller adds ",\n". For example "{\n  \"a\": 1\n}" becomes "    {\n      \"a\": 1\n
  // }".
  while (!entry_text.empty()) {
    size_t end = entry_text.find('\n');
    std::string_view line = entry_text.substr(0, end);
    out.append("    ").append(line);
    if (end == std::string_view::npos) break;
    entry_text.remove_prefix(end + 1);
    // Stops a trailing line break in the input from leaving an indented empty line.
    if (!entry_text.empty()) out.push_back('\n');
  }
}

// A record with its own levels keeps the list set_catalog_fields put in the entry. A record with
// reasoning off leaves levels empty, so the entry ends with no levels and summaries marked off.
// Otherwise the entry's list is kept and each word of kReasoningLevels it lacks is added, with the
// word as its description.
void apply_reasoning_levels(json& entry, const ModelInfo& info) {
  json levels = json::array();
  if (!info.reasoning_levels) {
    if (info.reasoning_off) {
      entry["supports_reasoning_summaries"] = false;
      entry["default_reasoning_summary"] = "none";
    } else {
      const json& current = entry["supported_reasoning_levels"];
      if (current.is_array()) levels = current;
      for (std::string_view word : kReasoningLevels)
        if (!names_effort(levels, word)) levels.push_back(json{{"effort", word}, {"description", word}});
    }
  } else {
    const json& current = entry["supported_reasoning_levels"];
    if (current.is_array()) levels = current;
  }

  json kept = json::array();
  // Levels without a string effort are dropped, as are those the record flags false; a level
  // flagged true or not flagged stays.
  for (auto& level : levels) {
    const std::string* effort = effort_of(level);
    if (!effort) continue;
    auto flag = info.level_flags.find(*effort);
    if (flag != info.level_flags.end() && !flag->second) continue;
    kept.push_back(std::move(level));
  }
  // Stable, so levels of equal rank, such as two unknown words, keep their order after the known
  // ones.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const json& a, const json& b) { return effort_rank(a) < effort_rank(b); });
  entry["supported_reasoning_levels"] = std::move(kept);
}

// Keeps the current default when it names a listed level, else picks "medium" when listed, else
// the first level's effort (null when that is unreadable); an empty list clears it. For example
// levels [low, high] with default "medium" gives "low".
void settle_default_level(json& entry) {
  const json& levels = entry["supported_reasoning_levels"];
  json& current = entry["default_reasoning_level"];
  if (!levels.is_array() || levels.empty()) {
    current = nullptr;
    return;
  }
  if (current.is_string() && names_effort(levels, current.get_ref<const std::string&>())) return;
  if (names_effort(levels, "medium")) {
    current = "medium";
    return;
  }
  const std::string* first = effort_of(levels.front());
  current = first ? json(*first) : json(nullptr);
}

// Only integer JSON numbers above zero count; floating-point numbers, strings and negatives do
// not.
bool positive_whole(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() > 0;
  if (value.is_number_integer()) return value.get<int64_t>() > 0;
  return false;
}

// Whether the context size was the default.
bool settle_context(json& entry, const json* builtin, const ModelInfo* info) {
  // The record's context_window decides when it has one, else the built-in entry's; either way the
  // merged entry already holds that value. A record size of 0 is unusable even when the built-in
  // entry has a good one.
  bool usable = false;
  if (info && info->context_window)
    usable = *info->context_window > 0;
  else if (builtin && builtin->contains("context_window"))
    usable = positive_whole(builtin->at("context_window"));

  bool defaulted = false;
  uint64_t size = kDefaultContextWindow;
  if (usable) {
    size = entry["context_window"].get<uint64_t>();
  } else {
    entry["context_window"] = kDefaultContextWindow;
    entry["max_context_window"] = kDefaultContextWindow;
    defaulted = true;
  }
  json& max = entry["max_context_window"];
  // The sign is checked before the unsigned read. Then max is raised to the context size: context
  // 200000 with max 128000 gives max 200000.
  bool max_ok = (max.is_number_unsigned() || (max.is_number_integer() && max.get<int64_t>() >= 0)) &&
                max.get<uint64_t>() >= size;
  if (!max_ok) max = size;
  return defaulted;
}

}  // namespace

void set_catalog_fields(json& entry, const ModelInfo& info) {
  if (info.display_name) entry["display_name"] = *info.display_name;
  if (info.description) entry["description"] = *info.description;
  if (info.context_window) entry["context_window"] = *info.context_window;
  if (info.max_context_window) entry["max_context_window"] = *info.max_context_window;
  if (info.parallel_tool_calls) entry["supports_parallel_tool_calls"] = *info.parallel_tool_calls;
  if (info.reasoning_summaries) entry["supports_reasoning_summaries"] = *info.reasoning_summaries;
  // Compares the optional to false: true only when the flag is present and false, never when it is
  // absent.
  if (info.reasoning_summaries == false) entry["default_reasoning_summary"] = "none";
  if (info.verbosity) entry["support_verbosity"] = *info.verbosity;
  // An explicit false for verbosity wins over a default_verbosity the same record gives.
  if (info.verbosity == false)
    entry["default_verbosity"] = nullptr;
  else if (info.default_verbosity)
    entry["default_verbosity"] = *info.default_verbosity;
  if (info.input_modalities) entry["input_modalities"] = *info.input_modalities;
  if (info.reasoning_levels) {
    json levels = json::array();
    for (const auto& level : *info.reasoning_levels)
      levels.push_back(json{{"description", level.description}, {"effort", level.effort}});
    entry["supported_reasoning_levels"] = std::move(levels);
  }
  if (info.default_reasoning_level) entry["default_reasoning_level"] = *info.default_reasoning_level;
}

size_t effort_rank(const nlohmann::json& level) {
  const std::string* effort = effort_of(level);
  if (effort) {
    auto it = std::find(kReasoningLevels.begin(), kReasoningLevels.end(), *effort);
    if (it != kReasoningLevels.end()) return static_cast<size_t>(it - kReasoningLevels.begin());
  }
  return std::numeric_limits<size_t>::max();
}

namespace {

// The entry of an id made the general way, as JSON: the template, Codex's
// built-in entry over it, the gateway's record over that, then the shape
// Codex lists; as write_json_sorted writes it, indented for its place.
Result<std::string> json_entry_text(const json& templ, std::string_view id, size_t index, const json* built_in,
                                    const ModelInfo* info, bool& defaulted) {
  // Built-in keys are copied one by one over the template, so template keys the built-in lacks
  // survive. The default level is settled only after the level list is final, since it must name a
  // listed level.
  json entry = templ;
  if (built_in)
    for (const auto& [key, value] : built_in->items()) entry[key] = value;
  if (info) {
    set_catalog_fields(entry, *info);
    apply_reasoning_levels(entry, *info);
  }
  settle_default_level(entry);
  defaulted = settle_context(entry, built_in, info);

  // The slug and listing fields are set last so neither a built-in entry nor the record can change
  // them; priority is the entry's index.
  entry["slug"] = id;
  const json& name = entry["display_name"];
  // Falls back to the id when the display name is missing, not a string, or empty.
  if (!name.is_string() || name.get_ref<const std::string&>().empty()) entry["display_name"] = id;
  std::string described = entry["display_name"].get<std::string>();
  // The record's description wins; otherwise the display name, so an entry always has a
  // description to suffix.
  if (info && info->description) described = *info->description;
  entry["description"] = fill("{} (via Tessary)", {described});

  entry["visibility"] = "list";
  entry["supported_in_api"] = true;
  entry["priority"] = index;
  entry["availability_nux"] = nullptr;
  entry["upgrade"] = nullptr;

  auto text = write_json_sorted(entry);
  // A failure here stops the whole plan, since write has no way to report one.
  if (!text) return err(std::string(kCannotSerializeCatalog));
  std::string out;
  append_entry(out, *text);
  return out;
}

// What the JSON way makes of an id without a built-in entry, in typed
// values: the template with the record's values and the same rules.
struct PlainEntry {
  // Views into the record or the id; a PlainEntry is valid only while they live.
  std::string_view display_name;
  std::string_view description;  // before " (via Tessary)"
  uint64_t context_window = kDefaultContextWindow, max_context_window = kDefaultContextWindow;
  bool defaulted_context = true;
  std::optional<std::string_view> default_reasoning_level;
  bool summary_none = false;  // default_reasoning_summary "none"
  std::optional<std::string_view> default_verbosity;
  std::vector<std::string_view> input_modalities;
  bool support_verbosity = false, parallel_tool_calls = false, reasoning_summaries = false;
  std::vector<std::pair<std::string_view, std::string_view>> levels;  // effort, description
};

// The same ranking as effort_rank, for a bare word.
size_t word_rank(std::string_view effort) {
  auto it = std::find(kReasoningLevels.begin(), kReasoningLevels.end(), effort);
  return it == kReasoningLevels.end() ? std::numeric_limits<size_t>::max()
                                      : static_cast<size_t>(it - kReasoningLevels.begin());
}

void plain_entry(std::string_view id, const ModelInfo* info, PlainEntry& e) {
  static constexpr std::string_view kText[] = {"text"};
  // Reset on every call, so one PlainEntry can be reused for each id without leftovers.
  e = PlainEntry{};
  e.input_modalities.assign(std::begin(kText), std::end(kText));
  if (info) {
    // set_catalog_fields
    if (info->display_name) e.display_name = *info->display_name;
    if (info->context_window) e.context_window = *info->context_window;
    if (info->max_context_window) e.max_context_window = *info->max_context_window;
    // value_or(false) gives the template's false where the record is silent.
    e.parallel_tool_calls = info->parallel_tool_calls.value_or(false);
    e.reasoning_summaries = info->reasoning_summaries.value_or(false);
    e.summary_none = info->reasoning_summaries == false;
    e.support_verbosity = info->verbosity.value_or(false);
    // Matches set_catalog_fields: a default verbosity is kept unless verbosity is explicitly
    // false.
    if (info->verbosity != false && info->default_verbosity) e.default_verbosity = *info->default_verbosity;
    if (info->input_modalities)
      e.input_modalities.assign(info->input_modalities->begin(), info->input_modalities->end());
    if (info->default_reasoning_level) e.default_reasoning_level = *info->default_reasoning_level;
    // apply_reasoning_levels, on the template's empty list
    if (info->reasoning_levels) {
      for (const auto& level : *info->reasoning_levels) e.levels.emplace_back(level.effort, level.description);
    } else if (info->reasoning_off) {
      e.reasoning_summaries = false;
      e.summary_none = true;
    } else {
      // The template's list is empty, so every word is added with itself as its description.
      for (std::string_view word : kReasoningLevels) e.levels.emplace_back(word, word);
    }
    // Drops the levels the record flags false, as the JSON way does; here every effort is a
    // string, so nothing else is dropped.
    std::erase_if(e.levels, [&](const auto& level) {
      auto flag = info->level_flags.find(std::string(level.first));
      return flag != info->level_flags.end() && !flag->second;
    });
    std::stable_sort(e.levels.begin(), e.levels.end(),
                     [](const auto& a, const auto& b) { return word_rank(a.first) < word_rank(b.first); });
  }
  // settle_default_level
  auto named = [&](std::string_view word) {
    return std::any_of(e.levels.begin(), e.levels.end(), [&](const auto& level) { return level.first == word; });
  };
  // Same rule as settle_default_level: keep a listed default, else "medium" when listed, else the
  // first level.
  if (e.levels.empty())
    e.default_reasoning_level.reset();
  else if (!e.default_reasoning_level || !named(*e.default_reasoning_level))
    e.default_reasoning_level = named("medium") ? std::string_view("medium") : e.levels.front().first;
  // settle_context
  e.defaulted_context = !(info && info->context_window && *info->context_window > 0);
  if (e.defaulted_context) e.context_window = e.max_context_window = kDefaultContextWindow;
  // For example a record context of 200000 and no max: the max starts at 32768 and is raised to
  // 200000.
  if (e.max_context_window < e.context_window) e.max_context_window = e.context_window;
  if (e.display_name.empty()) e.display_name = id;
  e.description = info && info->description ? std::string_view(*info->description) : e.display_name;
}

// Whether every text of the entry can be written as JSON.
bool writable(std::string_view id, const PlainEntry& e) {
  auto valid = [](std::string_view text) { return is_valid_utf8(text); };
  if (!valid(id) || !valid(e.display_name) || !valid(e.description)) return false;
  if (e.default_reasoning_level && !valid(*e.default_reasoning_level)) return false;
  if (e.default_verbosity && !valid(*e.default_verbosity)) return false;
  return std::all_of(e.input_modalities.begin(), e.input_modalities.end(), valid) &&
         std::all_of(e.levels.begin(), e.levels.end(),
                     [&](const auto& level) { return valid(level.first) && valid(level.second); });
}

void put_string(std::string& out, std::string_view text) { out += json_string(text); }
void put_number(std::string& out, uint64_t n) {
  // 24 bytes hold the 20 digits of the largest uint64_t.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}
void put_text_or_null(std::string& out, const std::optional<std::string_view>& text) {
  if (text)
    put_string(out, *text);
  else
    out += "null";
}

// One of the entry's lists, laid out as write_json_sorted lays it out there.
template <class Items, class Put>
void put_list(std::string& out, const Items& items, Put&& put_item) {
  // An empty list is "[]"; otherwise items sit at eight spaces and the closing bracket at six, the
  // depth of a list inside an entry.
  if (items.empty()) {
    out += "[]";
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    out += i ? ",\n        " : "[\n        ";
    put_item(items[i]);
  }
  out += "\n      ]";
}

// The entry as write_json_sorted writes the JSON way's (its keys in byte
// order, two-space indentation), indented for its place in "models".
void write_plain_entry(std::string& out, std::string_view id, size_t index, const PlainEntry& e) {
  // Keys follow byte order; default_reasoning_summary appears only when summary_none, between
  // default_reasoning_level and default_verbosity, where sorting would place it. A template key
  // added or renamed needs the same change here.
  static const std::string kInstructions = json_string(kBaseInstructions);
  out +=
      "    {\n      \"apply_patch_tool_type\": null,\n      \"availability_nux\": null,\n      \"base_instructions\": ";
  out += kInstructions;
  out += ",\n      \"context_window\": ";
  put_number(out, e.context_window);
  out += ",\n      \"default_reasoning_level\": ";
  put_text_or_null(out, e.default_reasoning_level);
  if (e.summary_none) out += ",\n      \"default_reasoning_summary\": \"none\"";
  out += ",\n      \"default_verbosity\": ";
  put_text_or_null(out, e.default_verbosity);
  out += ",\n      \"description\": ";
  put_string(out, fill("{} (via Tessary)", {e.description}));
  out += ",\n      \"display_name\": ";
  put_string(out, e.display_name);
  out += ",\n      \"experimental_supported_tools\": [],\n      \"input_modalities\": ";
  put_list(out, e.input_modalities, [&](std::string_view text) { put_string(out, text); });
  out += ",\n      \"max_context_window\": ";
  put_number(out, e.max_context_window);
  out += ",\n      \"priority\": ";
  put_number(out, index);
  out += ",\n      \"shell_type\": \"shell_command\",\n      \"slug\": ";
  put_string(out, id);
  out += ",\n      \"support_verbosity\": ";
  out += e.support_verbosity ? "true" : "false";
  out += ",\n      \"supported_in_api\": true,\n      \"supported_reasoning_levels\": ";
  // Each level's keys are sorted too, description before effort, at the depth of an object inside
  // the list.
  put_list(out, e.levels, [&](const auto& level) {
    out += "{\n          \"description\": ";
    put_string(out, level.second);
    out += ",\n          \"effort\": ";
    put_string(out, level.first);
    out += "\n        }";
  });
  out += ",\n      \"supports_parallel_tool_calls\": ";
  out += e.parallel_tool_calls ? "true" : "false";
  out += ",\n      \"supports_reasoning_summaries\": ";
  out += e.reasoning_summaries ? "true" : "false";
  out +=
      ",\n      \"truncation_policy\": {\n        \"limit\": 10000,\n        \"mode\": \"tokens\"\n      },\n"
      "      \"upgrade\": null,\n      \"visibility\": \"list\"\n    }";
}

// A piece goes to the sink once it reaches 256 KiB, so memory stays near one piece however many
// models there are.
constexpr size_t kPieceBytes = 256 * 1024;
constexpr std::string_view kCatalogHead = "{\n  \"models\": [\n", kCatalogTail = "\n  ]\n}\n";

// Collects every piece into one string for build_codex_catalog.
struct StringSink final : TextSink {
  std::string text;
  void append(std::string_view piece) override { text.append(piece); }
};

}  // namespace

Result<CodexCatalogPlan> plan_codex_catalog(std::string_view model, const std::vector<std::string>& model_ids,
                                            const std::optional<nlohmann::json>& builtin,
                                            const std::vector<ModelInfo>& infos) {
  CodexCatalogPlan plan;
  plan.ids_ = catalog_ids(model, model_ids);
  // A blank model with an empty or all-blank list leaves no ids and fails here.
  if (plan.ids_.empty()) return err(std::string(kCatalogRequiresModel));
  auto builtins = builtin_entries(builtin);
  auto by_id = infos_by_id(infos);

  // An entry of a built-in model is made as JSON now (it may hold anything
  // Codex sends); every other one is only checked, and written at the write.
  const json templ = entry_template();
  PlainEntry plain;
  plan.infos_.reserve(plan.ids_.size());
  for (size_t index = 0; index < plan.ids_.size(); ++index) {
    std::string_view id = plan.ids_[index];
    const ModelInfo* info = find_in(by_id, id);
    // Kept by index, so write can rebuild each plain entry without the lookup maps.
    plan.infos_.push_back(info);
    bool defaulted = false;
    if (const json* built_in = find_in(builtins, id)) {
      auto text = json_entry_text(templ, id, index, built_in, info, defaulted);
      if (!text) return std::move(text).take_error();
      // Filled in ascending index order, which write relies on to walk the list with one iterator.
      plan.builtin_texts_.emplace_back(index, std::move(text).value());
    } else {
      plain_entry(id, info, plain);
      // The plain entry is built here only to be checked and counted; write builds it again.
      if (!writable(id, plain)) return err(std::string(kCannotSerializeCatalog));
      defaulted = plain.defaulted_context;
    }
    if (defaulted) ++plan.default_context_count_;
  }
  return plan;
}

// Written entry by entry, as write_json_sorted would write the whole
// {"models": [...]}: only one entry is made at a time.
void CodexCatalogPlan::write(TextSink& out) const {
  // The reserve leaves room beyond the mark for the entry that crosses it.
  std::string piece(kCatalogHead);
  piece.reserve(kPieceBytes + 4096);
  PlainEntry plain;
  auto builtin = builtin_texts_.begin();
  for (size_t index = 0; index < ids_.size(); ++index) {
    // A separator goes before every entry but the first, since entries end without a line break.
    if (index > 0) piece += ",\n";
    // Built-in texts are in ascending index order, so one advancing iterator matches each to its
    // place.
    if (builtin != builtin_texts_.end() && builtin->first == index) {
      piece += builtin->second;
      ++builtin;
    } else {
      plain_entry(ids_[index], infos_[index], plain);
      write_plain_entry(piece, ids_[index], index, plain);
    }
    if (piece.size() >= kPieceBytes) {
      out.append(piece);
      piece.clear();
    }
  }
  piece += kCatalogTail;
  out.append(piece);
}

Result<CodexCatalog> build_codex_catalog(std::string_view model, const std::vector<std::string>& model_ids,
                                         const std::optional<nlohmann::json>& builtin,
                                         const std::vector<ModelInfo>& infos) {
  auto plan = plan_codex_catalog(model, model_ids, builtin, infos);
  if (!plan) return std::move(plan).take_error();
  StringSink text;
  plan->write(text);
  // Holds the whole text at once; the plan's views still point into the arguments, which outlive
  // the call.
  return CodexCatalog{std::move(text.text), plan->model_count(), plan->default_context_count()};
}

}  // namespace tessary
