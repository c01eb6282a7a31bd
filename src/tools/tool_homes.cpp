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

std::optional<fs::path> tool_folder(const char* variable, std::string_view folder) {
  auto profile = user_profile_dir();
  if (!profile) return std::nullopt;
  return tool_path_variable(variable).value_or(*profile / path_from_utf8(folder));
}

}  // namespace tessary
