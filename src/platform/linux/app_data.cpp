#include "platform/app_data.hpp"

#include "platform/environment.hpp"

namespace tessary {

std::optional<std::filesystem::path> user_app_data_dir() {
  // A relative value is to be ignored (XDG base directory rules).
  if (auto xdg = environment_variable("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg);
  if (auto home = user_profile_dir()) return *home / ".config";
  return std::nullopt;
}

}  // namespace tessary
