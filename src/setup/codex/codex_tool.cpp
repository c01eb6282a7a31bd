/*
 * Registers Codex's setup description. An apply hands the gateway base, key, model, auth option,
 * model ids and model infos to write_codex_config and returns the config and catalog it wrote; a
 * restore is remove_codex_config. The legacy entry ties OPENAI_API_KEY to the key being applied.
 * The MCP hooks find an entry in Codex's config.toml under codex_home and build the arguments for
 * Codex's own "mcp add".
 */
#include "setup/codex/codex_tool.hpp"

#include "formats/toml_document.hpp"
#include "setup/codex/codex_config.hpp"
#include "tools/tool_homes.hpp"

namespace tessary {

namespace {

constexpr BilingualText kCodexRestart{"Codex CLI를 다시 실행하면 Tessary provider를 사용합니다.",
                                      "Restart Codex CLI to use the Tessary provider."};
constexpr BilingualText kCodexReset{
    "Codex의 활성 Tessary provider 선택을 초기화하고 이전 모델 설정을 되돌렸습니다. Tessary provider 정의는 "
    "유지됩니다. Codex CLI를 다시 실행하면 공식 OAuth 로그인을 사용합니다.",
    "Reset the active Tessary provider selection in Codex and put back the model settings it had before. The "
    "Tessary provider definition was preserved. Restart Codex CLI to use the official OAuth login.",
};

// An error from the writer is returned unchanged; only `config` and `catalog` are set on success.
Result<ApplyResult> apply_codex(ToolApplyContext& c) {
  auto written = write_codex_config(c.urls.v1_base, c.input.apiKey, c.model, c.input.requiresOpenaiAuth,
                                    c.input.modelIds, c.infos, c.fs);
  if (!written) return std::move(written).take_error();
  ApplyResult result;
  result.config = std::move(written->config);
  result.catalog = std::move(written->catalog);
  return result;
}

// The one variable earlier versions set for Codex: the key.
constexpr std::string_view kOpenAiApiKey = CODEX_ENV_NAMES[0];

// The only value accepted as ours is the key being applied, and the first and third arguments are
// ignored. A stored OPENAI_API_KEY holding a different key is therefore skipped rather than
// deleted.
ExpectedValues codex_legacy_values(std::string_view, std::string_view key, std::string_view) {
  return {{std::string(kOpenAiApiKey), std::string(key)}};
}

// When codex_home finds nothing, there is no file to inspect.
std::optional<std::filesystem::path> codex_mcp_file() {
  auto home = codex_home();
  if (!home) return std::nullopt;
  return *home / "config.toml";
}

// [mcp_servers.<server>] (or an inline table) with a text `url`.
std::optional<ExistingMcpEntry> codex_mcp_entry(std::string text, std::string_view server) {
  auto doc = TomlDocument::parse(std::move(text));
  // A file that does not parse yields no answer at all. This differs from `absent`, which means it
  // parsed but holds no entry.
  if (!doc) return std::nullopt;
  const ExistingMcpEntry absent, unsupported{ExistingMcpEntry::Kind::unsupported, {}};
  const std::string name(server);
  TomlKind servers = doc->kind({"mcp_servers"});
  // A missing or non-table `mcp_servers` (for example `mcp_servers = 5`) counts as absent, not
  // unsupported.
  if (!is_standard_table(servers) && servers != TomlKind::inline_table) return absent;
  TomlKind entry = doc->kind({"mcp_servers", name});
  if (entry == TomlKind::absent) return absent;
  if (!is_standard_table(entry) && entry != TomlKind::inline_table) return unsupported;
  auto url = doc->string_at({"mcp_servers", name, "url"});
  // An entry that is a table but has no string `url`, such as a command-based server, is
  // unsupported.
  if (!url) return unsupported;
  return ExistingMcpEntry{ExistingMcpEntry::Kind::url, std::move(*url)};
}

// Codex's add replaces the entry of the same name.
std::vector<std::string> codex_mcp_add_args(std::string_view server, const std::string& url) {
  // The list starts at the subcommand; the program name is not included.
  return {"mcp", "add", std::string(server), "--url", url};
}

constexpr McpClientSetup kCodexMcp{"global", codex_mcp_file, codex_mcp_entry, codex_mcp_add_args};

}  // namespace

// `files_folder` ignores the FileSystem it is given and reports codex_home.
constinit const ToolSetup kCodexSetup{
    .tool = ToolId::Codex,
    .apply = apply_codex,
    .apply_label = "write Codex config",
    .restart_note = kCodexRestart,
    .restore = remove_codex_config,
    .restore_label = "remove Codex config",
    .reset_note = kCodexReset,
    .files_folder = [](FileSystem&) { return codex_home(); },
    .legacy = {CODEX_ENV_NAMES, codex_legacy_values, kOpenAiApiKey},
    .mcp = &kCodexMcp,
};

}  // namespace tessary
