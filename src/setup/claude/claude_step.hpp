// The Claude step of an apply: settings.json and its picker record written,
// then the legacy variables this system set removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "setup/claude/claude_settings.hpp"
#include "files/file_writer.hpp"
#include "core/result.hpp"
#include "gateway/model_info.hpp"
#include "platform/file_system.hpp"
#include "platform/user_environment.hpp"
#include "setup/legacy_env.hpp"

namespace tessary {

struct ClaudeApplyResult {
  WrittenFile config;                    // settings.json
  std::optional<EnvCleanupReport> env;  // none when the environment did not open
};

// `picker` is build_claude_model_picker's value. On failure the step's own
// text goes to stderr ("write Claude config failed: ...") and the error is
// the generic message in the chosen language. The cleanup's notes are
// appended to `notes`; its problems never fail the step.
Result<ClaudeApplyResult> write_claude_config(std::string_view endpoint, std::string_view api_key,
                                              std::string_view model, const nlohmann::json& picker,
                                              const std::vector<ModelInfo>& models, bool english,
                                              const AcceptedValues& accepted, std::vector<std::string>& notes,
                                              UserEnvironment& env = system_user_environment(),
                                              FileSystem& fs = system_file_system());

}  // namespace tessary
