// How this platform names and finds executables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.hpp"

namespace tessary {

// The folders of a search-path value, in order, duplicates kept. Entries
// that name no folder (empty) or a folder relative to wherever the program
// runs are left out, so nothing is ever started from the current folder.
std::vector<std::filesystem::path> split_search_path(std::string_view value);

// The file names under which a program's executable is looked for, in order.
std::vector<std::string> executable_names(std::string_view program);

// A regular file (after following links) that this user may execute.
bool is_executable_file(const std::filesystem::path& path);

// The command that runs a batch file through the platform's command
// interpreter, or nothing where batch files have no interpreter of their own.
std::optional<ProcessCommand> batch_file_command(const std::string& path, const std::vector<std::string>& args);

}  // namespace tessary
