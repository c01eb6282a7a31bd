// How Claude Code is made to ask each gateway model for no more than it
// gives. Claude Code knows only its own models: to any other it sends 32,000
// output tokens, thinking and an effort, and assumes a window of a million
// tokens. What it can be told:
// - one output limit for every request (CLAUDE_CODE_MAX_OUTPUT_TOKENS); the
//   apply sets the selected model's;
// - per picker row, a model of its own whose handling the row takes
//   (`behavesAs`): its output ceiling, whether it thinks, its window. A row
//   whose model gives less than that one limit, or that does not reason, is
//   mapped onto the Claude model with the highest ceiling that still fits;
// - per model, the window it compacts for (`modelSettings.<id>.autoCompactWindow`,
//   at least 100,000 tokens), and for the selected model below that the
//   window of every model it does not know (CLAUDE_CODE_MAX_CONTEXT_TOKENS).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/model_info.hpp"

namespace tessary {

// The smallest window Claude Code compacts for per model.
inline constexpr uint64_t kClaudeMinCompactWindow = 100000;

struct ClaudeLimits {
  // Row id -> the Claude model its row behaves as; rows absent take Claude
  // Code's handling of a model it does not know.
  std::map<std::string, std::string> behaves_as;
  // Claude Code's own variables to set, in this order (kClaudeTuningEnv names).
  std::vector<std::pair<std::string_view, std::string>> env;
  // Model id -> the window its compaction is for.
  std::map<std::string, uint64_t> compact_windows;
};

// From what the gateway states of each model; `selected` is the trimmed id
// of the selected one. `reads_model_settings`: the Claude Code is one known
// to read `behavesAs` and `autoCompactWindow` (an older one gets neither).
ClaudeLimits plan_claude_limits(std::string_view selected, const std::vector<ModelInfo>& models,
                                bool reads_model_settings);

// Whether Claude Code takes `id` for one of its aliases ("opus", "sonnet",
// ...), which it sends as the model the apply sets for every alias: the
// selected one, whatever the row names.
bool claude_alias_name(std::string_view id);

}  // namespace tessary
