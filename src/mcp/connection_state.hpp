// What a client's own configuration says about the "tessary" MCP server, and
// the `inspect_mcp_connection` answer built from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "setup/tool_setup.hpp"

namespace tessary {

// The client's "tessary" entry in its own file (setup/<tool>/<tool>_tool.cpp
// says which file and how it reads): absent when the file does not exist.
// MCP_HOME_NOT_FOUND without a profile folder, MCP_CONFIG_READ_FAILED for a
// file that exists but is no readable UTF-8 text (a folder in its place
// too), MCP_CONFIG_PARSE_FAILED for one that does not parse.
Result<ExistingMcpEntry> read_mcp_entry(const McpClientSetup& client);

// The description of the tool an id names when it takes an MCP server
// (ToolSetup::mcp); nothing for any other text (exact, case-sensitive).
const ToolSetup* mcp_client(std::string_view client);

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
