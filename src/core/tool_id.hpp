// The coding tools this system configures, by the ids the page and
// the settings file use, with the plain facts about each that the folders
// below setup/ need. What the apply, the restore and the MCP registration
// know of a tool is its description in setup/<tool>/.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tessary {

enum class ToolId { Claude, Codex, OpenCode };

// How the tool's running programs are told apart (processes/classify.cpp).
// Paths are compared lower-cased with "/" for "\".
struct ToolProcessNames {
  std::string_view app_bundle;   // ".../<app_bundle>/contents/macos/<id>" is its desktop app; "": none
  std::string_view node_script;  // a node or bun whose script path ends so runs its command line
  // "<id>.exe" in a path holding one of these is its desktop app.
  std::array<std::string_view, 2> app_folders;
  // A binary named as a version ("2.1.3") in a path holding this is its command line.
  std::string_view versions_folder;
};

struct ToolFacts {
  ToolId id;
  std::string_view id_text;       // also its executable's base name
  std::string_view display_name;  // of its processes, as the page lists them
  // Whether this system runs its command line (MCP registration, version
  // check, model listing) and so looks for its executable.
  bool runs_cli;
  ToolProcessNames processes;
};

// In the order of the detect_tools answer, one row per ToolId.
// clang-format off
inline constexpr auto kToolFacts = std::to_array<ToolFacts>({
    {ToolId::Claude, "claude", "Claude Code", true,
     {"", "/@anthropic-ai/claude-code/cli.js", {}, "/.local/share/claude/versions/"}},
    {ToolId::Codex, "codex", "Codex", true,
     {"codex.app", "/@openai/codex/bin/codex.js", {"/windowsapps/", "/codex/app/"}, ""}},
    {ToolId::OpenCode, "opencode", "OpenCode", false,
     {"opencode.app", "/opencode-ai/bin/opencode", {}, ""}},
});
// clang-format on

// Row i is the ToolId of value i: one row per tool, none twice.
static_assert([] {
  for (size_t i = 0; i < kToolFacts.size(); ++i)
    if (static_cast<size_t>(kToolFacts[i].id) != i) return false;
  return true;
}());

inline constexpr std::array<ToolId, kToolFacts.size()> kAllTools = [] {
  std::array<ToolId, kToolFacts.size()> tools{};
  for (size_t i = 0; i < kToolFacts.size(); ++i) tools[i] = kToolFacts[i].id;
  return tools;
}();

constexpr const ToolFacts& tool_facts(ToolId tool) { return kToolFacts[static_cast<size_t>(tool)]; }

// "claude", "codex" or "opencode".
constexpr std::string_view tool_id_text(ToolId tool) { return tool_facts(tool).id_text; }

// The tool an id names, compared exactly (case-sensitive, no trimming).
constexpr std::optional<ToolId> parse_tool_id(std::string_view text) {
  for (const auto& facts : kToolFacts)
    if (facts.id_text == text) return facts.id;
  return std::nullopt;
}

}  // namespace tessary
