// Claude Code's `/model` menu entries (`modelPicker`) and per-model default
// efforts (`modelSettings.<id>.effortLevel`), built from the verified chat
// models of the gateway check. Only the defaults the system wrote, and that
// still hold the value it wrote, are ever taken back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "gateway/model_info.hpp"

namespace tessary {

inline constexpr std::string_view kClaudeModelNotVerified = "Selected Claude model is not a verified chat model";
inline constexpr std::string_view kClaudeModelSettingsNotObject = "Claude modelSettings must be an object";
inline constexpr std::string_view kClaudeModelSettingsEntryNotObject = "Claude modelSettings entry must be an object";

// The effort words a default may take, in order of preference after the
// model's own default and "medium".
inline constexpr std::string_view kClaudeEffortCandidates[] = {"low", "medium", "high", "xhigh"};

inline constexpr std::string_view kClaudeEffortKey = "effortLevel";
inline constexpr std::string_view kClaudeCompactWindowKey = "autoCompactWindow";

// What the system wrote last of one `modelSettings` member: model id -> the
// value written (read back as whatever the record holds). Ids in byte order.
struct ModelSettingOwnership {
  std::map<std::string, nlohmann::json> generated;
};
using EffortOwnership = ModelSettingOwnership;

// Takes back `previous` where it still holds, then writes each value as
// modelSettings.<id>.<key> where the entry has no such member of the user's.
// Returns what it wrote; an entry that is not an object refuses the whole.
Result<ModelSettingOwnership> apply_model_setting(nlohmann::json& document, std::string_view key,
                                                  const std::vector<std::pair<std::string, nlohmann::json>>& values,
                                                  const ModelSettingOwnership& previous);
// Removes each recorded value that the file still holds, then entries left
// empty, then an empty `modelSettings`.
Result<void> restore_model_setting(nlohmann::json& document, std::string_view key,
                                   const ModelSettingOwnership& ownership);

// {"options":[selected first, the rest by model id], "replaceBuiltInOptions":true};
// ids and labels trimmed of Unicode white space, the first of equal ids wins.
// A row in `behaves_as` behaves as the Claude model it names there. A model
// named by one of Claude Code's aliases gets no row unless it is the selected
// one: Claude Code would send the selected model in its place.
// Fails with kClaudeModelNotVerified when `model` (trimmed by the caller) is
// no option.
Result<nlohmann::json> build_claude_model_picker(std::string_view model, const std::vector<ModelInfo>& models,
                                                 const std::map<std::string, std::string>& behaves_as = {});

// Takes back the previous defaults still unchanged, then gives every model
// with effort candidates and no `effortLevel` of its own a default. The
// document's root must be an object. Returns what it wrote.
Result<EffortOwnership> apply_claude_effort_defaults(nlohmann::json& document, const std::vector<ModelInfo>& models,
                                                     const EffortOwnership& previous);

// Removes each recorded default that still equals its record, then entries
// left empty, then an empty `modelSettings`.
Result<void> restore_claude_effort_defaults(nlohmann::json& document, const EffortOwnership& ownership);

// The windows Claude Code compacts for (`autoCompactWindow`), as the effort
// defaults: a user's own is kept, ours taken back while unchanged.
Result<ModelSettingOwnership> apply_claude_compact_windows(nlohmann::json& document,
                                                           const std::map<std::string, uint64_t>& windows,
                                                           const ModelSettingOwnership& previous);

}  // namespace tessary
