// The three coding tools this system configures, by the ids the page and
// the settings file use.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessary {

enum class ToolId { Claude, Codex, OpenCode };

// The order of the detect_tools answer.
inline constexpr std::array<ToolId, 3> kAllTools = {ToolId::Claude, ToolId::Codex, ToolId::OpenCode};

// "claude", "codex" or "opencode".
constexpr std::string_view tool_id_text(ToolId tool) {
  switch (tool) {
    case ToolId::Claude:
      return "claude";
    case ToolId::Codex:
      return "codex";
    case ToolId::OpenCode:
      return "opencode";
  }
  return {};
}

// The tool an id names, compared exactly (case-sensitive, no trimming).
constexpr std::optional<ToolId> parse_tool_id(std::string_view text) {
  for (ToolId tool : kAllTools)
    if (tool_id_text(tool) == text) return tool;
  return std::nullopt;
}

}  // namespace tessary
