#include "tools/tool_homes.hpp"

#include <string>

#include "core/text.hpp"
#include "platform/environment.hpp"

namespace tessary {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> set_folder(const char* variable) {
  auto value = environment_variable(variable);
  if (!value || value->empty()) return std::nullopt;
  return path_from_utf8(*value);
}

}  // namespace

std::optional<fs::path> codex_home() {
  auto profile = user_profile_dir();
  if (!profile) return std::nullopt;
  return set_folder("CODEX_HOME").value_or(*profile / ".codex");
}

std::optional<fs::path> claude_config_dir() {
  auto profile = user_profile_dir();
  if (!profile) return std::nullopt;
  return set_folder("CLAUDE_CONFIG_DIR").value_or(*profile / ".claude");
}

std::optional<fs::path> claude_state_path() {
  auto profile = user_profile_dir();
  if (!profile) return std::nullopt;
  return set_folder("CLAUDE_CONFIG_DIR").value_or(*profile) / ".claude.json";
}

}  // namespace tessary
