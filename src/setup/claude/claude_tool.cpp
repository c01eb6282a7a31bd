/*
 * Describes Claude Code to the shared setup as one ToolSetup: how an apply plans and then writes
 * its settings, how a restore removes them, which legacy environment values mark an older setup,
 * and how its MCP server entry is read, added and removed. apply_claude plans the model picker and
 * limits first and writes only when planning succeeds, then reports the written settings and the
 * model count. The MCP part reads the user's state file as JSON and drives the Claude CLI with
 * user-scoped add and remove arguments.
 */
#include "setup/claude/claude_tool.hpp"

#include "formats/json_reader.hpp"
#include "setup/claude/claude_env.hpp"
#include "setup/claude/claude_settings.hpp"
#include "setup/claude/claude_step.hpp"
#include "tools/tool_homes.hpp"

namespace tessary {

namespace {

// Shown after an apply; pick chooses the Korean or English text from the caller's language flag.
constexpr BilingualText kClaudeRestart{
    "Claude Code를 다시 실행하고 /model에서 모델을 선택하세요. Default와 현재 세션 모델은 남으며, "
    "availableModels 및 조직 정책에 따라 일부 모델이 표시되지 않을 수 있습니다.",
    "Restart Claude Code and choose a model with /model. Default and the current session model remain; "
    "availableModels and organization policies may hide some models.",
};
// Added to the notes only when the write reports that it kept the user's own key out of
// settings.json.
constexpr BilingualText kClaudeUserKeyKept{
    "사용자 ANTHROPIC_API_KEY는 게이트웨이로 전송되지 않도록 settings.json에서 제외합니다. "
    "기존 값은 보관되며 복원하면 되돌아갑니다.",
    "Your own ANTHROPIC_API_KEY is kept out of settings.json so that it is not sent to the gateway. "
    "It is stored and put back on restore.",
};
constexpr BilingualText kClaudeReset{
    "Claude provider·모델·환경변수 오버라이드를 초기화했습니다. Claude Code를 다시 실행하면 공식 로그인과 기본 "
    "모델을 사용합니다.",
    "Reset Claude provider, model, and environment-variable overrides. Restart Claude Code to use the official "
    "login and default models.",
};

// Planning runs before anything is written: a model the picker does not hold becomes a refusal and
// no file changes. A write failure is passed back as a plain error, not as a refusal.
Result<ApplyResult> apply_claude(ToolApplyContext& c) {
  auto plan = plan_claude_setup(c.model, c.infos, c.english, c.notes);
  if (!plan) return refusal(std::move(plan).take_error());
  auto written = write_claude_config(c.urls.endpoint, c.input.apiKey, c.model, plan->picker, c.infos, plan->limits,
                                     c.fs);
  if (!written) return std::move(written).take_error();
  if (written->keeps_user_api_key) c.notes.emplace_back(kClaudeUserKeyKept.pick(c.english));
  ApplyResult result;
  result.config = std::move(written->settings);
  result.claudeModelCount = plan->model_count;
  return result;
}

// The three environment names paired with the values an older setup would have written for this
// endpoint, key and model, so legacy settings can be recognized.
ExpectedValues claude_legacy_values(std::string_view endpoint, std::string_view key, std::string_view model) {
  return {{std::string(kAnthropicBaseUrl), std::string(endpoint)},
          {std::string(kAnthropicAuthToken), std::string(key)},
          {std::string(kAnthropicModel), std::string(model)}};
}

// The top-level mcpServers entry of type "http".
std::optional<ExistingMcpEntry> claude_mcp_entry(std::string text, std::string_view server) {
  // Claude Code reads its file with a byte order mark too.
  auto root = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = false, .skip_bom = true});
  // Text that does not parse as JSON gives no answer at all, which callers can tell apart from an
  // absent entry.
  if (!root) return std::nullopt;
  // absent is a default entry; unsupported marks a server entry that exists but cannot be read as
  // an http URL.
  const ExistingMcpEntry absent, unsupported{ExistingMcpEntry::Kind::unsupported, {}};
  if (!root->is_object()) return absent;
  auto servers = root->find("mcpServers");
  if (servers == root->end() || !servers->is_object()) return absent;
  auto entry = servers->find(std::string(server));
  if (entry == servers->end()) return absent;
  if (!entry->is_object()) return unsupported;
  auto type = entry->find("type");
  auto url = entry->find("url");
  // Only an object with type exactly "http" and a string url counts as a URL entry; for example
  // {"type":"stdio"} is unsupported, while a file with no mcpServers object is absent.
  if (type == entry->end() || !type->is_string() || type->get_ref<const std::string&>() != "http") return unsupported;
  if (url == entry->end() || !url->is_string()) return unsupported;
  return ExistingMcpEntry{ExistingMcpEntry::Kind::url, url->get<std::string>()};
}

// User-scoped, matching the state file that claude_state_path names and claude_mcp_entry reads.
std::vector<std::string> claude_mcp_add_args(std::string_view server, const std::string& url) {
  return {"mcp", "add", "--transport", "http", "--scope", "user", std::string(server), url};
}

std::vector<std::string> claude_mcp_remove_args(std::string_view server) {
  return {"mcp", "remove", "--scope", "user", std::string(server)};
}

// Ties the scope, the state file, the reader and both argument builders together for the shared
// MCP steps.
constexpr McpClientSetup kClaudeMcp{"user", claude_state_path, claude_mcp_entry, claude_mcp_add_args,
                                    claude_mcp_remove_args};

}  // namespace

// files_folder ignores the FileSystem it is given and returns claude_config_dir, which is empty
// without a profile folder.
constinit const ToolSetup kClaudeSetup{
    .tool = ToolId::Claude,
    .apply = apply_claude,
    .apply_label = "write Claude config",
    .restart_note = kClaudeRestart,
    .restore = remove_claude_config,
    .restore_label = "remove Claude config",
    .reset_note = kClaudeReset,
    .files_folder = [](FileSystem&) { return claude_config_dir(); },
    .legacy = {CLAUDE_ENV_NAMES, claude_legacy_values, kAnthropicAuthToken},
    .mcp = &kClaudeMcp,
};

}  // namespace tessary
