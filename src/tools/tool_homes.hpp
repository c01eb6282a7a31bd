// Where a coding tool keeps its own files, found as the tool finds them: it
// follows a variable of its own when it is set and not empty (the tools read
// an empty one as unset). Each tool's folder says which variable and which
// folder of the profile (setup/<tool>/<tool>_tool.hpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessary {

// The variable's folder or file, absolute (relative ones from the current
// folder); nothing when it is unset or empty.
std::optional<std::filesystem::path> tool_path_variable(const char* variable);

// The variable's folder, else `folder` in the profile folder; nothing
// without a profile folder, whether the variable is set or not.
std::optional<std::filesystem::path> tool_folder(const char* variable, std::string_view folder);

}  // namespace tessary
