/*
 * Builds the Claude Code model picker from the verified models, and writes or takes back per-model
 * members under `modelSettings` in a parsed settings document. apply_model_setting is the shared
 * writer. It first undoes the previous ownership through restore_model_setting, then writes only
 * where the user has no value, and returns the new ownership that the caller keeps and passes back
 * on the next call. Effort defaults and compact windows both go through it and differ only in the
 * key and the values.
 */
#include "setup/claude/claude_effort.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"
#include "formats/json_helpers.hpp"
#include "setup/claude/claude_limits.hpp"

namespace tessary {

using nlohmann::json;

namespace {

// The label falls back to the id when the display name is absent or only white space; `behavesAs`
// is added only for ids found in `behaves_as`.
json picker_option(const std::string& id, const ModelInfo& model,
                   const std::map<std::string, std::string>& behaves_as) {
  std::string label = id;
  if (model.display_name) {
    std::string_view trimmed = trim_unicode_space(*model.display_name);
    if (!trimmed.empty()) label = std::string(trimmed);
  }
  json option{{"model", id}, {"label", label}, {"description", "via Tessary"}};
  if (auto mapped = behaves_as.find(id); mapped != behaves_as.end()) option["behavesAs"] = mapped->second;
  return option;
}

}  // namespace

Result<json> build_claude_model_picker(std::string_view model, const std::vector<ModelInfo>& models,
                                       const std::map<std::string, std::string>& behaves_as) {
  std::map<std::string, json> options;
  for (const auto& info : models) {
    std::string id(trim_unicode_space(info.id));
    // Skips blank ids, later duplicates (the map keeps the first) and alias-named ids other than
    // the selected one; e.g. with "gpt-x" selected, a model "opus" gets no row.
    if (id.empty() || options.count(id) || (id != model && claude_alias_name(id))) continue;
    options.emplace(id, picker_option(id, info, behaves_as));
  }
  auto selected = options.find(std::string(model));
  if (selected == options.end()) return err(std::string(kClaudeModelNotVerified));

  // The std::map orders options by id, so after the selected one is placed first the rest follow
  // in byte order.
  json list = json::array();
  list.push_back(selected->second);
  for (const auto& [id, option] : options)
    if (id != selected->first) list.push_back(option);
  return json{{"options", std::move(list)}, {"replaceBuiltInOptions", true}};
}

namespace {

// A false level flag excludes the word; no level list allows it; a list
// must name it (a true flag does not add a word the list lacks).
bool model_supports_effort(const ModelInfo& model, std::string_view word) {
  // E.g. with level_flags {"xhigh": false} and levels [low, high]: the flag refuses "xhigh", the
  // list refuses "medium", and "low" and "high" pass.
  auto flag = model.level_flags.find(std::string(word));
  if (flag != model.level_flags.end() && !flag->second) return false;
  if (!model.reasoning_levels) return true;
  const auto& levels = *model.reasoning_levels;
  return std::any_of(levels.begin(), levels.end(), [&](const ReasoningLevel& l) { return l.effort == word; });
}

}  // namespace

Result<ModelSettingOwnership> apply_model_setting(json& document, std::string_view key,
                                                  const std::vector<std::pair<std::string, json>>& values,
                                                  const ModelSettingOwnership& previous) {
  // Taking back the previous values first means an unchanged value of ours is written fresh below,
  // while a value the user changed since stays and is skipped by the contains check.
  auto restored = restore_model_setting(document, key, previous);
  if (!restored) return std::move(restored).take_error();
  // Checked before the loop, so a non-object `modelSettings` fails before any write; the object is
  // created only when there is at least one value.
  if (document.contains("modelSettings") && !document["modelSettings"].is_object())
    return err(std::string(kClaudeModelSettingsNotObject));
  ModelSettingOwnership owned;
  for (const auto& [id, value] : values) {
    if (!document.contains("modelSettings")) document["modelSettings"] = json::object();
    json& settings = document["modelSettings"];
    auto entry = settings.find(id);
    if (entry == settings.end()) entry = settings.emplace(id, json::object()).first;
    // By here the previous ownership has been taken back and earlier ids written, so a failure
    // still leaves `document` changed.
    if (!entry->is_object()) return err(std::string(kClaudeModelSettingsEntryNotObject));
    // A member still present is the user's (an unchanged one of ours was removed above), so it is
    // kept and not recorded.
    if (entry->contains(key)) continue;
    (*entry)[std::string(key)] = value;
    // Only written values are recorded, so the next restore touches only these.
    owned.generated[id] = value;
  }
  return owned;
}

Result<void> restore_model_setting(json& document, std::string_view key, const ModelSettingOwnership& ownership) {
  // With nothing recorded, a non-object root or no `modelSettings`, there is nothing to take back,
  // and the call succeeds.
  if (ownership.generated.empty() || !document.is_object() || !document.contains("modelSettings")) return Ok{};
  json& settings = document["modelSettings"];
  if (!settings.is_object()) return err(std::string(kClaudeModelSettingsNotObject));
  for (const auto& [id, written] : ownership.generated) {
    auto entry = settings.find(id);
    if (entry == settings.end() || !entry->is_object()) continue;
    auto level = entry->find(key);
    // E.g. written "medium" but the file now holds "high": "high" stays; only a still-equal
    // "medium" is erased.
    if (level != entry->end() && json_equal(*level, written)) entry->erase(level);
    // An entry left empty is dropped; the user's other members in it keep it.
    if (entry->empty()) settings.erase(entry);
  }
  if (settings.empty()) document.erase("modelSettings");
  return Ok{};
}

Result<EffortOwnership> apply_claude_effort_defaults(json& document, const std::vector<ModelInfo>& models,
                                                     const EffortOwnership& previous) {
  std::vector<std::pair<std::string, json>> choices;
  for (const auto& model : models) {
    // Models with reasoning turned off get no effort default at all.
    if (model.reasoning_off) continue;
    std::vector<std::string_view> candidates;
    // Candidates keep the order of kClaudeEffortCandidates, so the fallback front() is the lowest
    // supported word.
    for (auto word : kClaudeEffortCandidates)
      if (model_supports_effort(model, word)) candidates.push_back(word);
    if (candidates.empty()) continue;

    auto is_candidate = [&](std::string_view word) {
      for (auto c : candidates)
        if (c == word) return true;
      return false;
    };
    // E.g. levels [high, xhigh] with no default: "medium" is no candidate, so the choice is
    // "high".
    std::string_view choice = candidates.front();
    if (model.default_reasoning_level && is_candidate(*model.default_reasoning_level))
      choice = *model.default_reasoning_level;
    else if (is_candidate("medium"))
      choice = "medium";
    // Keyed by the untrimmed model.id, which apply_model_setting writes as given.
    choices.emplace_back(model.id, std::string(choice));
  }
  return apply_model_setting(document, kClaudeEffortKey, choices, previous);
}

Result<void> restore_claude_effort_defaults(json& document, const EffortOwnership& ownership) {
  return restore_model_setting(document, kClaudeEffortKey, ownership);
}

Result<ModelSettingOwnership> apply_claude_compact_windows(json& document,
                                                           const std::map<std::string, uint64_t>& windows,
                                                           const ModelSettingOwnership& previous) {
  // Each id and window pair becomes an id and a JSON number, in the map's id order.
  std::vector<std::pair<std::string, json>> values(windows.begin(), windows.end());
  return apply_model_setting(document, kClaudeCompactWindowKey, values, previous);
}

}  // namespace tessary
