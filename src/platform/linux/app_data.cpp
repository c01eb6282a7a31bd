#include "platform/app_data.hpp"

#include <filesystem>

#include "core/path_text.hpp"
#include "platform/environment.hpp"

namespace tessary {

namespace {

// A relative value is to be ignored (XDG base directory rules).
std::optional<std::filesystem::path> xdg_config_home() {
  if (auto xdg = environment_variable("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return path_from_utf8(*xdg);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_app_data_dir() {
  if (auto xdg = xdg_config_home()) return xdg;
  if (auto home = user_profile_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_runtime_dir() {
  if (auto dir = environment_variable("XDG_RUNTIME_DIR"); dir && !dir->empty() && (*dir)[0] == '/')
    return path_from_utf8(*dir);
  return std::nullopt;
}

std::filesystem::path user_config_home(const std::filesystem::path& profile) {
  // OpenCode follows a relative one too, from its current folder.
  if (auto xdg = environment_variable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path_from_utf8(*xdg), ec);
    if (!ec) return absolute;
  }
  return profile / ".config";
}

}  // namespace tessary
