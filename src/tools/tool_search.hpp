// Where the coding tools' command-line executables are looked for: the PATH
// folders, then the folders in the user's profile where the tools' own
// installers and the usual tool managers put them.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tool_facts.hpp"

namespace tessary {

// Relative to the profile folder, searched in this order after PATH.
inline constexpr std::array<std::string_view, 9> kUserToolDirs = {
    ".local/bin", ".opencode/bin", ".claude/local",   ".bun/bin", ".cargo/bin",
    ".volta/bin", ".deno/bin",     ".npm-global/bin", "bin",
};

// Each entry of this folder under the profile adds its "bin" folder.
inline constexpr std::string_view kNodeVersionsDir = ".nvm/versions/node";

// The search folders for a PATH value (nothing when unset) and a profile
// folder (nothing when unknown): PATH's entries, the user tool folders, then
// each node version's bin folder in listing order.
std::vector<std::filesystem::path> search_dirs_for(const std::optional<std::string>& path_value,
                                                   const std::optional<std::filesystem::path>& profile);

// The same for this process's PATH and profile, built afresh on each call.
std::vector<std::filesystem::path> tool_search_dirs();

// The first executable of the program in the folders, folder by folder.
std::optional<std::string> find_executable(std::string_view program, const std::vector<std::filesystem::path>& dirs);

// The executable of a tool whose command line this system runs
// (ToolFacts::runs_cli); nothing, without searching, for the others.
std::optional<std::string> resolve_cli_path(const ToolFacts& tool);

}  // namespace tessary
