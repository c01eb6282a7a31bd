#include "gateway/model_info.hpp"

#include <algorithm>
#include <unordered_set>

#include "formats/json_helpers.hpp"
#include "core/text.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// A whole number from 1 up; 128000.0, 1.28e5 and "128000" are not.
std::optional<uint64_t> positive_integer(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto n = v->get<uint64_t>();
    if (n > 0) return n;
  } else if (v->is_number_integer()) {
    auto n = v->get<int64_t>();
    if (n > 0) return static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

bool is_reasoning_level(std::string_view word) {
  return std::find(kReasoningLevels.begin(), kReasoningLevels.end(), word) != kReasoningLevels.end();
}

bool non_blank_string(const json* v) {
  return v && v->is_string() && !trim_unicode_space(v->get_ref<const std::string&>()).empty();
}

bool holds_false(const json& fields, const char* key) {
  auto it = fields.find(key);
  return it != fields.end() && it->is_boolean() && !it->get<bool>();
}

// The entry's name: its own model_name when it has that key at all, else its
// own id; never model_info's (there, id is a deployment's).
std::optional<std::string> entry_name(const json& entry) {
  auto it = entry.find("model_name");
  if (it == entry.end()) it = entry.find("id");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  auto name = trim_unicode_space(it->get_ref<const std::string&>());
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

bool is_chat_entry(const json& entry) {
  const json* mode = model_info_lookup(entry, "mode");
  if (!mode) mode = model_info_lookup(entry, "type");
  return mode && mode->is_string() && mode->get_ref<const std::string&>() == "chat";
}

ModelInfo build_record(const json& entry, const std::string& name) {
  ModelInfo info;
  json& fields = info.fields;
  auto lookup = [&entry](std::string_view key) { return model_info_lookup(entry, key); };

  for (const char* key : {"display_name", "description"})
    if (const json* v = lookup(key); non_blank_string(v)) fields[key] = *v;

  for (const char* key : {"context_window", "context_length", "max_input_tokens"}) {
    auto n = positive_integer(lookup(key));
    if (!n) continue;
    fields["context_window"] = *n;
    fields["max_context_window"] = std::max(*n, positive_integer(lookup("max_context_window")).value_or(0));
    break;
  }

  struct Alias {
    const char* output;
    std::vector<const char*> sources;
  };
  static const Alias kBooleans[] = {
      {"supports_parallel_tool_calls", {"supports_parallel_tool_calls", "supports_parallel_function_calling"}},
      {"supports_reasoning_summaries", {"supports_reasoning_summaries"}},
      {"support_verbosity", {"support_verbosity", "supports_verbosity"}},
  };
  for (const auto& alias : kBooleans)
    for (const char* source : alias.sources)
      if (const json* v = lookup(source); v && v->is_boolean()) {
        fields[alias.output] = *v;
        break;
      }

  if (holds_false(fields, "supports_reasoning_summaries")) fields["default_reasoning_summary"] = "none";

  if (const json* v = lookup("supports_vision"); v && v->is_boolean())
    fields["input_modalities"] = v->get<bool>() ? json::array({"text", "image"}) : json::array({"text"});

  const json* levels = lookup("supported_reasoning_levels");
  if (!levels) levels = lookup("reasoning_effort_levels");
  if (levels && levels->is_array()) {
    std::set<std::string> seen;
    json presets = json::array();
    for (const auto& element : *levels)
      if (auto preset = reasoning_level_preset(seen, element)) presets.push_back(std::move(*preset));
    if (levels->empty() || !presets.empty()) fields["supported_reasoning_levels"] = std::move(presets);
  }

  const json* level = lookup("default_reasoning_level");
  if (!level) level = lookup("default_reasoning_effort");
  if (level && level->is_string()) fields["default_reasoning_level"] = *level;

  if (const json* v = lookup("default_verbosity"); v && v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (s == "low" || s == "medium" || s == "high") fields["default_verbosity"] = s;
  }
  if (holds_false(fields, "support_verbosity")) fields["default_verbosity"] = nullptr;

  info.id = name;
  const json* reasoning = lookup("supports_reasoning");
  info.reasoning_off = reasoning && reasoning->is_boolean() && !reasoning->get<bool>();
  for (auto word : kReasoningLevels)
    if (auto flag = level_support_flag(entry, word)) info.level_flags.insert(std::move(*flag));
  info.max_output_tokens = positive_integer(lookup("max_output_tokens"));
  if (!info.max_output_tokens) info.max_output_tokens = positive_integer(lookup("max_tokens"));
  return info;
}

const json* levels_of(const ModelInfo& info) {
  auto it = info.fields.find("supported_reasoning_levels");
  return it == info.fields.end() ? nullptr : &*it;
}

json effort_of(const json& preset) {
  if (preset.is_object())
    if (auto it = preset.find("effort"); it != preset.end()) return *it;
  return nullptr;
}

}  // namespace

const json* model_info_lookup(const json& entry, std::string_view key) {
  if (!entry.is_object()) return nullptr;
  std::string k(key);
  if (auto nested = entry.find("model_info"); nested != entry.end() && nested->is_object())
    if (auto it = nested->find(k); it != nested->end() && !it->is_null()) return &*it;
  if (auto it = entry.find(k); it != entry.end() && !it->is_null()) return &*it;
  return nullptr;
}

std::optional<json> reasoning_level_preset(std::set<std::string>& seen, const json& element) {
  const json* word = nullptr;
  if (element.is_string()) {
    word = &element;
  } else if (element.is_object()) {
    if (auto it = element.find("effort"); it != element.end() && it->is_string()) word = &*it;
  }
  if (!word) return std::nullopt;
  const auto& w = word->get_ref<const std::string&>();
  if (!is_reasoning_level(w) || !seen.insert(w).second) return std::nullopt;
  json description = w;
  if (element.is_object())
    if (auto it = element.find("description"); it != element.end() && it->is_string()) description = *it;
  return json{{"description", std::move(description)}, {"effort", w}};
}

std::optional<std::pair<std::string, bool>> level_support_flag(const json& entry, std::string_view word) {
  const json* v = model_info_lookup(entry, fill("supports_{}_reasoning_effort", {word}));
  if (!v || !v->is_boolean()) return std::nullopt;
  return std::pair<std::string, bool>(std::string(word), v->get<bool>());
}

std::optional<json> next_common_level(const json& base_presets, size_t& position,
                                      const std::vector<ModelInfo>& entries) {
  if (!base_presets.is_array()) return std::nullopt;
  while (position < base_presets.size()) {
    const json& preset = base_presets[position++];
    json effort = effort_of(preset);
    bool everywhere = std::all_of(entries.begin(), entries.end(), [&](const ModelInfo& e) {
      const json* levels = levels_of(e);
      return levels && levels->is_array() &&
             std::any_of(levels->begin(), levels->end(), [&](const json& p) { return json_equal(effort_of(p), effort); });
    });
    if (everywhere) return preset;
  }
  return std::nullopt;
}

std::optional<ModelInfo> merge_model_entries(const std::set<std::string>& non_chat, const std::string& name,
                                             std::vector<ModelInfo> entries) {
  if (non_chat.count(name) || entries.empty()) return std::nullopt;
  ModelInfo merged;
  merged.id = entries.front().id;
  merged.fields = entries.front().fields;

  merged.reasoning_off = std::any_of(entries.begin(), entries.end(), [](const ModelInfo& e) { return e.reasoning_off; });

  bool all_limited = std::all_of(entries.begin(), entries.end(), [](const ModelInfo& e) { return e.max_output_tokens; });
  if (all_limited)
    for (const auto& e : entries)
      merged.max_output_tokens = std::min(merged.max_output_tokens.value_or(*e.max_output_tokens), *e.max_output_tokens);

  for (auto word : kReasoningLevels) {
    std::string w(word);
    bool any_false = false, all_true = true;
    for (const auto& e : entries) {
      auto it = e.level_flags.find(w);
      if (it == e.level_flags.end()) {
        all_true = false;
      } else if (!it->second) {
        any_false = true;
      }
    }
    if (any_false) {
      merged.level_flags[w] = false;
    } else if (all_true) {
      merged.level_flags[w] = true;
    }
  }

  for (auto it = merged.fields.begin(); it != merged.fields.end();) {
    bool shared = std::all_of(entries.begin(), entries.end(), [&](const ModelInfo& e) {
      auto other = e.fields.find(it.key());
      return other != e.fields.end() && json_equal(*other, it.value());
    });
    it = shared ? std::next(it) : merged.fields.erase(it);
  }

  bool all_have = std::all_of(entries.begin(), entries.end(), [](const ModelInfo& e) { return levels_of(e) != nullptr; });
  if (all_have) {
    json common = json::array();
    size_t position = 0;
    const json& base = *levels_of(entries.front());
    while (auto preset = next_common_level(base, position, entries)) common.push_back(std::move(*preset));
    merged.fields["supported_reasoning_levels"] = std::move(common);
  } else if (std::any_of(entries.begin(), entries.end(), [](const ModelInfo& e) {
               const json* levels = levels_of(e);
               return levels && levels->is_array() && levels->empty();
             })) {
    merged.fields["supported_reasoning_levels"] = json::array();
  }
  return merged;
}

Result<std::vector<ModelInfo>> parse_model_info(const std::vector<std::string>& requested, const json& listing) {
  if (!listing.is_object()) return err(std::string(kInvalidModelInfo));
  auto data = listing.find("data");
  if (data == listing.end() || !data->is_array()) return err(std::string(kInvalidModelInfo));

  std::unordered_set<std::string> wanted(requested.begin(), requested.end());
  std::set<std::string> non_chat;
  std::map<std::string, std::vector<ModelInfo>> groups;  // byte order of the name
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;
    auto name = entry_name(entry);
    if (!name || !wanted.count(*name)) continue;
    if (!is_chat_entry(entry)) {
      non_chat.insert(*name);
      continue;
    }
    groups[*name].push_back(build_record(entry, *name));
  }

  std::vector<ModelInfo> out;
  for (auto& [name, entries] : groups)
    if (auto merged = merge_model_entries(non_chat, name, std::move(entries))) out.push_back(std::move(*merged));
  return out;
}

}  // namespace tessary
