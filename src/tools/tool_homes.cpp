#include "tools/tool_homes.hpp"

#include <filesystem>
#include <string>

#include "core/path_text.hpp"
#include "platform/environment.hpp"

namespace tessary {

namespace fs = std::filesystem;

std::optional<fs::path> tool_path_variable(const char* variable) {
  auto value = environment_variable(variable);
  if (!value || value->empty()) return std::nullopt;
  // As the tools do: the current folder joined in front, "." and ".." left
  // for the system to follow.
  std::error_code ec;
  fs::path absolute = fs::absolute(path_from_utf8(*value), ec);
  if (ec) return std::nullopt;
  return absolute;
}

namespace {

std::optional<fs::path> set_folder(const char* variable) { return tool_path_variable(variable); }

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
