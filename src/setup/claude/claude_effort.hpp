// Claude Code's `/model` menu entries (`modelPicker`) and per-model default
// efforts (`modelSettings.<id>.effortLevel`), built from the verified chat
// models of the gateway check. Only the defaults the system wrote, and that
// still hold the value it wrote, are ever taken back.
#pragma once

#include <map>
#include <string>
#include <string_view>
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

// What the system wrote last: model id -> the `effortLevel` value (a string
// when written; read back as whatever the record holds). Ids in byte order.
struct EffortOwnership {
  std::map<std::string, nlohmann::json> generated;
};

// The model of Claude Code's own catalog that a picker row of a model that
// does not reason behaves as: Claude Code then sends it neither thinking nor
// an effort, which it otherwise sends to every model it does not know.
inline constexpr std::string_view kClaudeNoReasoningModel = "claude-3-5-haiku-20241022";

// {"options":[selected first, the rest by model id], "replaceBuiltInOptions":true};
// ids and labels trimmed of Unicode white space, the first of equal ids wins.
// With `map_no_reasoning` (a Claude Code that reads behavesAs), the row of a
// model with reasoning off behaves as kClaudeNoReasoningModel.
// Fails with kClaudeModelNotVerified when the trimmed `model` is no option.
Result<nlohmann::json> build_claude_model_picker(std::string_view model, const std::vector<ModelInfo>& models,
                                                 bool map_no_reasoning = false);

// Takes back the previous defaults still unchanged, then gives every model
// with effort candidates and no `effortLevel` of its own a default. The
// document's root must be an object. Returns what it wrote.
Result<EffortOwnership> apply_claude_effort_defaults(nlohmann::json& document, const std::vector<ModelInfo>& models,
                                                     const EffortOwnership& previous);

// Removes each recorded default that still equals its record, then entries
// left empty, then an empty `modelSettings`.
Result<void> restore_claude_effort_defaults(nlohmann::json& document, const EffortOwnership& ownership);

}  // namespace tessary
