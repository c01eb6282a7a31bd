// Returning one coding tool to its official settings.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "platform/file_system.hpp"
#include "platform/user_environment.hpp"
#include "setup/apply_result.hpp"

namespace tessary {

// The whole restore: restore_tool_setup under the settings lock.
Result<ApplyResult> restore_setup(std::string_view tool, std::string_view locale,
                                  FileSystem& fs = system_file_system());

// The restore of `tool` ("codex", "opencode" or "claude", exactly); the
// caller holds the settings lock. A failed restore writer gives the generic
// message (its own text goes to standard error); any other tool gives
// "Unsupported tool: {}". The saved settings and key are never touched.
Result<ApplyResult> restore_tool_setup(std::string_view tool, bool english,
                                       UserEnvironment& env = system_user_environment(),
                                       FileSystem& fs = system_file_system());

}  // namespace tessary
