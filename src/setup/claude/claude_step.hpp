// What the Claude apply decides before it writes: whether the installed
// Claude Code reads a model picker, and the picker for the verified models.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "gateway/model_info.hpp"

namespace tessary {

struct ClaudePlan {
  nlohmann::json picker;  // build_claude_model_picker's value
  uint64_t model_count = 0;
};

// Fails, before anything is written, for a Claude Code older than 2.1.251
// (kClaudeTooOld) or a model the picker does not hold; those texts are for
// the user as they are. Appends the version and effort notes to `notes`.
Result<ClaudePlan> plan_claude_setup(std::string_view model, const std::vector<ModelInfo>& models, bool english,
                                     std::vector<std::string>& notes);

}  // namespace tessary
