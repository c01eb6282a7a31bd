// Where the system keeps its own files for the user.
#pragma once

#include <filesystem>
#include <optional>

namespace tessary {

// The user's application-data folder (on Linux $XDG_CONFIG_HOME when it is
// absolute, else ~/.config: the base directory rules ignore a relative
// one); nothing when it cannot be known.
std::optional<std::filesystem::path> user_app_data_dir();

// The user's own folder for files that live as long as the login, on a
// file system of this machine ($XDG_RUNTIME_DIR when it is absolute);
// nothing when there is none.
std::optional<std::filesystem::path> user_runtime_dir();

// The folder in which the coding tools keep their own folders ("opencode"):
// the profile's ".config"; on Linux $XDG_CONFIG_HOME when it is set and not
// empty, since the tools follow it there, a relative one (from the current
// folder) too.
std::filesystem::path user_config_home(const std::filesystem::path& profile);

}  // namespace tessary
