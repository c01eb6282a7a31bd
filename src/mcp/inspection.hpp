// What a client's own configuration says about the "tessary" MCP server, and
// the `inspect_mcp_connection` answer built from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/tool_id.hpp"

namespace tessary {

struct McpConfigPaths {
  std::filesystem::path claudeJson;   // claude_state_path()
  std::filesystem::path codexConfig;  // <codex_home()>/config.toml
};

// The files the clients themselves read (tools/tool_homes.hpp);
// MCP_HOME_NOT_FOUND without a profile folder.
Result<McpConfigPaths> mcp_config_paths();

struct ExistingMcpEntry {
  enum class Kind { absent, url, unsupported };
  Kind kind = Kind::absent;
  std::string url;  // Kind::url: the text exactly as stored
};

// The client's entry: Codex's [mcp_servers.tessary] url, or Claude's
// top-level mcpServers.tessary of type "http". MCP_CONFIG_READ_FAILED for a
// file that exists but is no readable UTF-8 text (a folder in its place too),
// MCP_CONFIG_PARSE_FAILED for one that is not TOML or JSON.
Result<ExistingMcpEntry> read_mcp_entry(bool codex, const McpConfigPaths& paths);

// Claude Code for "claude", Codex for "codex"; nothing for any other text
// (exact, case-sensitive).
std::optional<ToolId> mcp_client(std::string_view client);
// "global" for Codex, "user" for Claude.
std::string_view mcp_scope(bool codex);

// Whether the stored address is the normalised endpoint: the stored text is
// normalised too, or taken as it is when it does not normalise.
bool mcp_entry_matches(const std::string& stored, const std::string& normalized_url);

struct McpInspection {
  std::string client;
  std::string normalizedUrl;
  bool installed = false;
  std::optional<std::string> existingUrl;
  std::string state;  // "absent", "same", "different" or "unsupported"
  std::string scope;
};

// Fails with an MCP error code, checked in the order: client, endpoint,
// paths, entry. A client that is not installed is no failure.
Result<McpInspection> inspect_mcp_connection(std::string_view client, std::string_view endpoint);

// Compact JSON, keys client, normalizedUrl, installed, existingUrl, state, scope.
std::string serialize_mcp_inspection(const McpInspection& inspection);

}  // namespace tessary
