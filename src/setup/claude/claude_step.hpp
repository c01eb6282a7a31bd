// What the Claude apply decides before it writes: whether the installed
// Claude Code reads a model picker (the version it needs), and the picker for
// the verified models.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "gateway/model_info.hpp"
#include "setup/claude/claude_limits.hpp"
#include "tools/tool_version.hpp"

namespace tessary {

// The Claude Code that reads a model picker.
inline constexpr ToolVersion kClaudeMinimumVersion{2, 1, 251};

// The one text, in both languages, for a Claude Code that is too old.
inline constexpr std::string_view kClaudeTooOld =
    "Claude Code 2.1.251 이상으로 업데이트하세요. / Update Claude Code to 2.1.251 or later.";

// Ok from 2.1.251 on (version_status with kClaudeMinimumVersion).
VersionStatus claude_version_status(std::string_view output);

// The installed Claude Code's version text (its whole output, trimmed), when
// it is recent enough; nothing when it is absent or its version cannot be
// told; the error kClaudeTooOld, or a temporary-file or read failure's text.
Result<std::optional<std::string>> claude_code_version();
// The same for a given executable (nothing when there is none).
Result<std::optional<std::string>> claude_code_version_of(const std::optional<std::string>& path);

struct ClaudePlan {
  nlohmann::json picker;  // build_claude_model_picker's value
  uint64_t model_count = 0;
  ClaudeLimits limits;
};

// From the installed Claude Code's version text (claude_code_version's
// value: nothing when it could not be told) and the verified models, `model`
// among them as the apply checked it. Fails, before anything is written, for
// a model the picker does not hold; that text is for the user as it is.
// Appends the version and effort notes to `notes`.
Result<ClaudePlan> plan_claude_setup(std::string_view model, const std::optional<std::string>& version,
                                     const std::vector<ModelInfo>& models, bool english,
                                     std::vector<std::string>& notes);

}  // namespace tessary
