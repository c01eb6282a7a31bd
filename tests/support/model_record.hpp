// ModelInfo records given and shown as JSON objects keyed by the names of
// their optional members, for tests that build a record by hand or compare
// one: {"display_name":"A","reasoning_levels":[{"description":"low","effort":"low"}]}.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "gateway/model_info.hpp"

namespace tessary::testing {

// A value of another form than its member's (a number for a text, a level
// that is no object with an "effort" text) is left out, as reading a
// listing leaves it out; a level's description defaults to its effort.
inline ModelInfo model_record(std::string id, const nlohmann::json& fields = nlohmann::json::object(),
                              std::map<std::string, bool> flags = {}, bool reasoning_off = false) {
  ModelInfo m;
  m.id = std::move(id);
  m.level_flags = std::move(flags);
  m.reasoning_off = reasoning_off;
  auto find = [&](const char* key) -> const nlohmann::json* {
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &*it;
  };
  auto text = [&](const char* key, std::optional<std::string>& member) {
    if (const auto* v = find(key); v && v->is_string()) member = v->get<std::string>();
  };
  auto count = [&](const char* key, std::optional<uint64_t>& member) {
    if (const auto* v = find(key); v && (v->is_number_unsigned() || (v->is_number_integer() && *v >= 0)))
      member = v->get<uint64_t>();
  };
  auto flag = [&](const char* key, std::optional<bool>& member) {
    if (const auto* v = find(key); v && v->is_boolean()) member = v->get<bool>();
  };
  text("display_name", m.display_name);
  text("description", m.description);
  count("context_window", m.context_window);
  count("max_context_window", m.max_context_window);
  flag("parallel_tool_calls", m.parallel_tool_calls);
  flag("reasoning_summaries", m.reasoning_summaries);
  flag("verbosity", m.verbosity);
  text("default_verbosity", m.default_verbosity);
  text("default_reasoning_level", m.default_reasoning_level);
  if (const auto* v = find("input_modalities"); v && v->is_array()) {
    m.input_modalities.emplace();
    for (const auto& e : *v)
      if (e.is_string()) m.input_modalities->push_back(e.get<std::string>());
  }
  if (const auto* v = find("reasoning_levels"); v && v->is_array()) {
    m.reasoning_levels.emplace();
    for (const auto& e : *v) {
      if (!e.is_object() || !e.contains("effort") || !e["effort"].is_string()) continue;
      std::string effort = e["effort"].get<std::string>();
      std::string description = effort;
      if (e.contains("description") && e["description"].is_string()) description = e["description"].get<std::string>();
      m.reasoning_levels->push_back({effort, description});
    }
  }
  return m;
}

// The optional members the record has, by the same names (the output limit,
// the flags and reasoning_off are the tests' to show).
inline nlohmann::json record_fields(const ModelInfo& m) {
  nlohmann::json out = nlohmann::json::object();
  auto put = [&](const char* key, const auto& member) {
    if (member) out[key] = *member;
  };
  put("display_name", m.display_name);
  put("description", m.description);
  put("context_window", m.context_window);
  put("max_context_window", m.max_context_window);
  put("parallel_tool_calls", m.parallel_tool_calls);
  put("reasoning_summaries", m.reasoning_summaries);
  put("verbosity", m.verbosity);
  put("default_verbosity", m.default_verbosity);
  put("default_reasoning_level", m.default_reasoning_level);
  put("input_modalities", m.input_modalities);
  if (m.reasoning_levels) {
    auto& levels = out["reasoning_levels"] = nlohmann::json::array();
    for (const auto& l : *m.reasoning_levels) levels.push_back({{"description", l.description}, {"effort", l.effort}});
  }
  return out;
}

}  // namespace tessary::testing
