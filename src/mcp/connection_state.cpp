/*
 * Reads what a client's own config file holds for the tessary MCP server and builds the inspection
 * answer from it. read_mcp_entry finds the file through the client's McpClientSetup, reads it, and
 * lets that setup's read_entry parse the text. inspect_mcp_connection combines the entry with the
 * normalised endpoint and whether the CLI is found. serialize_mcp_inspection then writes the
 * answer as JSON.
 */
#include "mcp/connection_state.hpp"

#include "core/json_out.hpp"
#include "core/text.hpp"
#include "mcp/mcp_url.hpp"
#include "platform/file_system.hpp"
#include "setup/tools.hpp"
#include "tools/tool_search.hpp"

namespace tessary {

Result<ExistingMcpEntry> read_mcp_entry(const McpClientSetup& client) {
  auto path = client.config_file();
  if (!path) return err(std::string(kMcpHomeNotFound));
  FileSystem& fs = system_file_system();
  FileInfo info;
  // A failed stat counts as no file, so the entry is absent and there is no error.
  if (fs.stat(*path, info) != 0) return ExistingMcpEntry{};
  std::string text;
  // Text that is not valid UTF-8 fails like a read error, before any parsing.
  if (fs.read_regular(*path, text) != 0 || !is_valid_utf8(text)) return err(std::string(kMcpConfigReadFailed));
  auto entry = client.read_entry(std::move(text), kMcpServerName);
  // An empty answer from read_entry becomes the parse error.
  if (!entry) return err(std::string(kMcpConfigParseFailed));
  return std::move(*entry);
}

const ToolSetup* mcp_client(std::string_view client) {
  const ToolSetup* tool = find_tool_setup(client);
  // A known tool without an MCP setup is refused just like an unknown id.
  return tool && tool->mcp ? tool : nullptr;
}

bool mcp_entry_matches(const std::string& stored, const std::string& normalized_url) {
  auto normalized = normalize_mcp_url(stored);
  // Stored text that does not normalise is compared as written, so it matches only if it is
  // already identical to the normalised endpoint.
  return (normalized ? *normalized : stored) == normalized_url;
}

Result<McpInspection> inspect_mcp_connection(std::string_view client, std::string_view endpoint) {
  const ToolSetup* tool = mcp_client(client);
  if (!tool) return err(std::string(kMcpUnsupportedClient));
  auto url = normalize_mcp_url(endpoint);
  if (!url) return std::move(url).take_error();
  McpInspection out;
  out.client = std::string(client);
  out.normalizedUrl = std::move(url).value();
  // A missing CLI is reported, not a failure; the entry is still read.
  out.installed = resolve_cli_path(tool->facts).has_value();
  auto entry = read_mcp_entry(*tool->mcp);
  if (!entry) return std::move(entry).take_error();
  switch (entry->kind) {
    case ExistingMcpEntry::Kind::absent:
      out.state = "absent";
      break;
    case ExistingMcpEntry::Kind::unsupported:
      out.state = "unsupported";
      break;
    case ExistingMcpEntry::Kind::url:
      out.state = mcp_entry_matches(entry->url, out.normalizedUrl) ? "same" : "different";
      // existingUrl is set only for an address entry, so it stays empty for absent and
      // unsupported.
      out.existingUrl = entry->url;
      break;
  }
  out.scope = std::string(tool->mcp->scope);
  return out;
}

std::string serialize_mcp_inspection(const McpInspection& inspection) {
  JsonOut out;
  out.begin_object();
  out.key("client").string(inspection.client);
  out.key("normalizedUrl").string(inspection.normalizedUrl);
  out.key("installed").boolean(inspection.installed);
  out.key("existingUrl").or_null(inspection.existingUrl);
  out.key("state").string(inspection.state);
  out.key("scope").string(inspection.scope);
  out.end_object();
  return out.take();
}

}  // namespace tessary
