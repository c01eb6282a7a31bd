// Where Claude Code and Codex keep their own files, found as the tools find
// them: each follows a variable of its own when it is set and not empty (the
// tools read an empty one as unset). The profile folder is required either
// way, as it is for every tool file; nothing without one.
#pragma once

#include <filesystem>
#include <optional>

namespace tessary {

// The variable's folder or file, absolute (relative ones from the current
// folder); nothing when it is unset or empty.
std::optional<std::filesystem::path> tool_path_variable(const char* variable);

// CODEX_HOME, else <profile>/.codex: config.toml and the catalog live here.
std::optional<std::filesystem::path> codex_home();

// CLAUDE_CONFIG_DIR, else <profile>/.claude: settings.json lives here.
std::optional<std::filesystem::path> claude_config_dir();

// Claude Code's own state with the user's MCP servers: .claude.json in
// CLAUDE_CONFIG_DIR, else in the profile folder itself.
std::optional<std::filesystem::path> claude_state_path();

}  // namespace tessary
