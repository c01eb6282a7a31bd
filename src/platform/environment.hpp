// The user's environment as the tool search sees it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessary {

// The variable's value (UTF-8 where the system keeps wide text), or nothing
// when it is not set.
std::optional<std::string> environment_variable(const char* name);

// The user's profile (home) folder, absolute: HOME when it is set and not
// empty (a relative one from the current folder), else the account's home
// folder; nothing when neither is known.
std::optional<std::filesystem::path> user_profile_dir();

}  // namespace tessary
