/*
 * Reads the tessary MCP entry from Claude Code's JSON state file or Codex's config.toml and builds
 * the inspection answer. mcp_config_paths finds both files. read_mcp_entry picks one by the codex
 * flag and hands its text to codex_entry or claude_entry, which sort it into absent, unsupported
 * or an address. inspect_mcp_connection checks the client and the endpoint first, then needs both
 * homes, and reports the entry's state together with the client's scope.
 */
#include "mcp/inspection.hpp"

#include "formats/json_reader.hpp"
#include "formats/toml_document.hpp"
#include "core/json_out.hpp"
#include "core/text.hpp"
#include "mcp/mcp_url.hpp"
#include "platform/file_system.hpp"
#include "tools/tool_homes.hpp"
#include "tools/tool_search.hpp"

namespace tessary {

namespace {

// Shorthands for the three entry kinds the readers return.
ExistingMcpEntry absent() { return {}; }
ExistingMcpEntry unsupported() { return {ExistingMcpEntry::Kind::unsupported, {}}; }
ExistingMcpEntry url_entry(std::string url) { return {ExistingMcpEntry::Kind::url, std::move(url)}; }

Result<ExistingMcpEntry> codex_entry(std::string text) {
  auto doc = TomlDocument::parse(std::move(text));
  // Only a TOML parse failure is an error; every parsed file is sorted into one of the three
  // kinds.
  if (!doc) return err(std::string(kMcpConfigParseFailed));
  const std::string name(kMcpServerName);
  TomlKind servers = doc->kind({"mcp_servers"});
  // A missing mcp_servers, or one that is not a table (for example a string), means no entry;
  // standard and inline tables are both accepted.
  if (!is_standard_table(servers) && servers != TomlKind::inline_table) return absent();
  TomlKind entry = doc->kind({"mcp_servers", name});
  if (entry == TomlKind::absent) return absent();
  // A tessary key that is not a table, for example mcp_servers.tessary = 1, is unsupported rather
  // than absent.
  if (!is_standard_table(entry) && entry != TomlKind::inline_table) return unsupported();
  auto url = doc->string_at({"mcp_servers", name, "url"});
  // A table without a string url, for example one with only a command key, is unsupported.
  if (!url) return unsupported();
  return url_entry(std::move(*url));
}

Result<ExistingMcpEntry> claude_entry(const std::string& text) {
  // Claude Code reads its file with a byte order mark too.
  auto root = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = false, .skip_bom = true});
  if (!root) return err(std::string(kMcpConfigParseFailed));
  // Valid JSON whose root is not an object, for example [], holds no entry.
  if (!root->is_object()) return absent();
  auto servers = root->find("mcpServers");
  if (servers == root->end() || !servers->is_object()) return absent();
  auto entry = servers->find(std::string(kMcpServerName));
  if (entry == servers->end()) return absent();
  if (!entry->is_object()) return unsupported();
  auto type = entry->find("type");
  auto url = entry->find("url");
  // Only type "http" together with a string url counts as an address; a missing type or any other
  // type is unsupported.
  if (type == entry->end() || !type->is_string() || type->get_ref<const std::string&>() != "http") return unsupported();
  if (url == entry->end() || !url->is_string()) return unsupported();
  return url_entry(url->get<std::string>());
}

}  // namespace

// Both homes are required even though one read uses only one of them; either missing fails with
// kMcpHomeNotFound.
Result<McpConfigPaths> mcp_config_paths() {
  auto claude = claude_state_path();
  auto codex = codex_home();
  if (!claude || !codex) return err(std::string(kMcpHomeNotFound));
  return McpConfigPaths{*claude, *codex / "config.toml"};
}

Result<ExistingMcpEntry> read_mcp_entry(bool codex, const McpConfigPaths& paths) {
  const auto& path = codex ? paths.codexConfig : paths.claudeJson;
  FileSystem& fs = system_file_system();
  FileInfo info;
  // A failed stat means no file: absent, not an error.
  if (fs.stat(path, info) != 0) return absent();
  std::string text;
  if (fs.read_regular(path, text) != 0 || !is_valid_utf8(text)) return err(std::string(kMcpConfigReadFailed));
  return codex ? codex_entry(std::move(text)) : claude_entry(text);
}

// Only Claude and Codex take an MCP server; any other id, or one parse_tool_id does not recognise,
// gives nothing.
std::optional<ToolId> mcp_client(std::string_view client) {
  auto tool = parse_tool_id(client);
  if (tool != ToolId::Claude && tool != ToolId::Codex) return std::nullopt;
  return tool;
}

// The scope text reported to the page: global for Codex, user for Claude Code.
std::string_view mcp_scope(bool codex) { return codex ? "global" : "user"; }

// Stored text that does not normalise is compared as written.
bool mcp_entry_matches(const std::string& stored, const std::string& normalized_url) {
  auto normalized = normalize_mcp_url(stored);
  return (normalized ? *normalized : stored) == normalized_url;
}

Result<McpInspection> inspect_mcp_connection(std::string_view client, std::string_view endpoint) {
  auto tool = mcp_client(client);
  if (!tool) return err(std::string(kMcpUnsupportedClient));
  bool codex = tool == ToolId::Codex;
  auto url = normalize_mcp_url(endpoint);
  if (!url) return std::move(url).take_error();
  McpInspection out;
  out.client = std::string(client);
  out.normalizedUrl = std::move(url).value();
  // The install state is reported, not required.
  out.installed = resolve_cli_path(*tool).has_value();
  // Paths are looked up only after the endpoint passes, so a bad endpoint is reported even without
  // profile folders.
  auto paths = mcp_config_paths();
  if (!paths) return std::move(paths).take_error();
  auto entry = read_mcp_entry(codex, *paths);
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
      out.existingUrl = entry->url;
      break;
  }
  out.scope = std::string(mcp_scope(codex));
  return out;
}

std::string serialize_mcp_inspection(const McpInspection& inspection) {
  JsonOut out;
  out.begin_object();
  out.key("client").string(inspection.client);
  out.key("normalizedUrl").string(inspection.normalizedUrl);
  out.key("installed").boolean(inspection.installed);
  // existingUrl is always written, as null unless the entry held an address.
  out.key("existingUrl");
  if (inspection.existingUrl) {
    out.string(*inspection.existingUrl);
  } else {
    out.null();
  }
  out.key("state").string(inspection.state);
  out.key("scope").string(inspection.scope);
  out.end_object();
  return out.take();
}

}  // namespace tessary
