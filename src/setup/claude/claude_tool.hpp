// Claude Code as the rest of the system sees it: its facts and its folders.
// Its description (claude_tool.cpp) registers them.
#pragma once

#include <filesystem>
#include <optional>

#include "core/tool_facts.hpp"

namespace tessary {

inline constexpr ToolFacts kClaudeFacts{
    .id = "claude",
    .display_name = "Claude Code",
    .runs_cli = true,
    .processes = {"", "/@anthropic-ai/claude-code/cli.js", {}, "/.local/share/claude/versions/"},
    .options = {},
};

// CLAUDE_CONFIG_DIR when set and not empty (relative to the current folder),
// else <profile>/.claude: settings.json lives here; nothing without a
// profile folder.
std::optional<std::filesystem::path> claude_config_dir();

// Claude Code's own state with the user's MCP servers: .claude.json in
// CLAUDE_CONFIG_DIR, else in the profile folder itself.
std::optional<std::filesystem::path> claude_state_path();

}  // namespace tessary
