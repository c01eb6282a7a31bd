/*
 * Builds the ordered list of folders searched for a tool's executable, then walks it for the first
 * match. search_dirs_for puts PATH's entries first, then the fixed profile folders, then each node
 * version's bin folder. tool_search_dirs feeds it this process's PATH and profile, and
 * resolve_cli_path passes that list to find_executable, but only for tools marked runs_cli. The
 * earliest folder holding any executable name wins, so the list's order sets which install is
 * used.
 */
#include "tools/tool_search.hpp"

#include <filesystem>
#include <system_error>

#include "core/path_text.hpp"
#include "platform/environment.hpp"
#include "platform/executables.hpp"

namespace tessary {

std::vector<std::filesystem::path> search_dirs_for(const std::optional<std::string>& path_value,
                                                   const std::optional<std::filesystem::path>& profile) {
  std::vector<std::filesystem::path> dirs;
  if (path_value) dirs = split_search_path(*path_value);
  if (!profile) return dirs;
  for (auto dir : kUserToolDirs) dirs.push_back(*profile / std::string(dir));
  std::error_code ec;
  // A missing or unreadable node versions folder is not an error: the folders gathered so far are
  // returned.
  std::filesystem::directory_iterator it(*profile / std::string(kNodeVersionsDir), ec);
  if (ec) return dirs;
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    dirs.push_back(it->path() / "bin");
  }
  return dirs;
}

std::vector<std::filesystem::path> tool_search_dirs() {
  return search_dirs_for(environment_variable("PATH"), user_profile_dir());
}

std::optional<std::string> find_executable(std::string_view program, const std::vector<std::filesystem::path>& dirs) {
  auto names = executable_names(program);
  // Folders are the outer loop, so an earlier folder beats a later one whatever name each holds.
  for (const auto& dir : dirs) {
    for (const auto& name : names) {
      auto candidate = dir / path_from_utf8(name);
      if (is_executable_file(candidate)) return path_to_utf8(candidate);
    }
  }
  return std::nullopt;
}

std::optional<std::string> resolve_cli_path(const ToolFacts& tool) {
  if (!tool.runs_cli) return std::nullopt;
  return find_executable(tool.id, tool_search_dirs());
}

}  // namespace tessary
