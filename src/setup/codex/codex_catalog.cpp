#include "setup/codex/codex_catalog.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "formats/json_helpers.hpp"

namespace tessary {

namespace {

using nlohmann::json;

constexpr std::string_view kBaseInstructions =
    "You are a coding assistant. Help the user complete software tasks accurately. Inspect relevant files, "
    "make focused changes, and verify the result. Use the tools provided by the client and do not claim "
    "unsupported capabilities.";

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
  if (!level.is_object()) return nullptr;
  auto it = level.find("effort");
  if (it == level.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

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
  std::unordered_map<std::string_view, const ModelInfo*> by_id;
  by_id.reserve(infos.size());
  for (const auto& info : infos) by_id.emplace(info.id, &info);
  return by_id;
}

template <class Map>
auto find_in(const Map& map, std::string_view id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// One entry's text as an element of the "models" array of the catalog's
// sorted form: each line indented by two levels. JSON texts hold no raw
// line break, so the lines are the form's own.
void append_entry(std::string& out, std::string_view entry_text) {
  while (!entry_text.empty()) {
    size_t end = entry_text.find('\n');
    std::string_view line = entry_text.substr(0, end);
    out.append("    ").append(line);
    if (end == std::string_view::npos) break;
    entry_text.remove_prefix(end + 1);
    if (!entry_text.empty()) out.push_back('\n');
  }
}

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
  for (auto& level : levels) {
    const std::string* effort = effort_of(level);
    if (!effort) continue;
    auto flag = info.level_flags.find(*effort);
    if (flag != info.level_flags.end() && !flag->second) continue;
    kept.push_back(std::move(level));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const json& a, const json& b) { return effort_rank(a) < effort_rank(b); });
  entry["supported_reasoning_levels"] = std::move(kept);
}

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

bool positive_whole(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() > 0;
  if (value.is_number_integer()) return value.get<int64_t>() > 0;
  return false;
}

// Whether the context size was the default.
bool settle_context(json& entry, const json* builtin, const ModelInfo* info) {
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
  if (info.reasoning_summaries == false) entry["default_reasoning_summary"] = "none";
  if (info.verbosity) entry["support_verbosity"] = *info.verbosity;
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

Result<CodexCatalog> build_codex_catalog(std::string_view model, const std::vector<std::string>& model_ids,
                                         const std::optional<nlohmann::json>& builtin,
                                         const std::vector<ModelInfo>& infos) {
  std::vector<std::string_view> ids = catalog_ids(model, model_ids);
  if (ids.empty()) return err(std::string(kCatalogRequiresModel));
  auto builtins = builtin_entries(builtin);
  auto by_id = infos_by_id(infos);

  // Written entry by entry, as write_json_sorted would write the whole
  // {"models": [...]}: only one entry is held as JSON at a time.
  CodexCatalog catalog;
  catalog.text = "{\n  \"models\": [\n";
  const json templ = entry_template();
  for (size_t index = 0; index < ids.size(); ++index) {
    std::string_view id = ids[index];
    json entry = templ;
    const json* built_in = find_in(builtins, id);
    if (built_in)
      for (const auto& [key, value] : built_in->items()) entry[key] = value;
    const ModelInfo* info = find_in(by_id, id);
    if (info) {
      set_catalog_fields(entry, *info);
      apply_reasoning_levels(entry, *info);
    }
    settle_default_level(entry);
    if (settle_context(entry, built_in, info)) ++catalog.default_context_count;

    entry["slug"] = id;
    const json& name = entry["display_name"];
    if (!name.is_string() || name.get_ref<const std::string&>().empty()) entry["display_name"] = id;
    std::string described = entry["display_name"].get<std::string>();
    if (info && info->description) described = *info->description;
    entry["description"] = fill("{} (via Tessary)", {described});

    entry["visibility"] = "list";
    entry["supported_in_api"] = true;
    entry["priority"] = index;
    entry["availability_nux"] = nullptr;
    entry["upgrade"] = nullptr;

    auto text = write_json_sorted(entry);
    if (!text) return err(std::string(kCannotSerializeCatalog));
    if (index > 0) catalog.text.append(",\n");
    append_entry(catalog.text, *text);
  }
  catalog.text.append("\n  ]\n}\n");
  catalog.model_count = ids.size();
  return catalog;
}

}  // namespace tessary
