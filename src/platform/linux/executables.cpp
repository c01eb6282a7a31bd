/*
 * Linux helpers for finding programs: split_search_path turns a PATH-style value into absolute
 * folders, executable_names offers the name unchanged, is_executable_file checks a candidate, and
 * batch_file_command never wraps a command.
 */
#include "platform/executables.hpp"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/path_text.hpp"

namespace tessary {

std::vector<std::filesystem::path> split_search_path(std::string_view value) {
  std::vector<std::filesystem::path> dirs;
  size_t start = 0;
  for (;;) {
    // With "/usr/bin::bin" the entries are "/usr/bin", "" and "bin", and only "/usr/bin" is kept,
    // because relative entries are dropped too.
    size_t end = value.find(':', start);
    std::string_view entry = value.substr(start, end == std::string_view::npos ? end : end - start);
    // POSIX reads an empty entry as the current folder: never searched here.
    if (!entry.empty() && entry.front() == '/') dirs.push_back(path_from_utf8(entry));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return dirs;
}

std::vector<std::string> executable_names(std::string_view program) { return {std::string(program)}; }

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, and AT_EACCESS checks execute permission against the effective ids.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<ProcessCommand> batch_file_command(const std::string&, const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace tessary
