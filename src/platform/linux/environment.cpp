#include "platform/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/path_text.hpp"

namespace tessary {

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> user_profile_dir() {
  if (auto home = environment_variable("HOME"); home && !home->empty()) {
    // A relative one is taken from the current folder, as the tools take it
    // (Codex, OpenCode and Claude Code join it to theirs): the paths we
    // write into their files must not depend on a folder.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path_from_utf8(*home), ec);
    if (ec) return std::nullopt;
    return absolute;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir || !*found->pw_dir)
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace tessary
