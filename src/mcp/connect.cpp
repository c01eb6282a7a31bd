/*
 * Registers the tessary MCP server with a client through the client's own command line, then
 * records the client and address in the settings. connect_mcp resolves the client, normalises the
 * address, finds the CLI and reads the existing entry, and only then runs any command. Depending
 * on the entry, it adds the server, skips the add, or removes the old entry and adds the new one.
 * If that add fails, it tries to put the old address back. Each command goes through
 * run_mcp_command. A failed settings save becomes a note rather than an error.
 */
#include "mcp/connect.hpp"

#include "core/json_out.hpp"
#include "core/text.hpp"
#include "mcp/connection_state.hpp"
#include "mcp/mcp_url.hpp"
#include "settings/app_settings.hpp"
#include "settings/settings_lock.hpp"
#include "tools/cli_command.hpp"
#include "tools/tool_search.hpp"

namespace tessary {

namespace {

// Picks the message in the chosen language and wraps it as a plain error.
Error text_error(const BilingualText& text, bool english) { return err(std::string(text.pick(english))); }

// The previous address goes back on the client's command line exactly as it was
// stored, but only when it cannot be taken for an option or carry a control
// character: the file is outside input, and a text like "--scope=project"
// would change what the command does.
bool safe_to_re_add(const std::string& stored) {
  if (stored.empty() || stored.front() == '-') return false;
  // Bytes below 0x20 and 0x7f are refused; bytes from 0x80 up, as in UTF-8 text, pass.
  for (unsigned char c : stored)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// A lock that cannot be taken and an update that fails end the same way: one note is added, and
// the connection still counts as done.
void save_mcp_values(const McpConnectInput& input, const std::string& url, std::vector<std::string>& notes,
                     bool english) {
  // Under the settings lock: an apply in another window saves the same file.
  auto guard = lock_settings_for_save();
  if (guard && update_app_settings(
                   [&](AppSettings& s) {
                     s.mcpTool = input.client;
                     s.mcpEndpoint = url;
                   },
                   false))
    return;
  notes.emplace_back(kMcpValuesNotSaved.pick(english));
}

}  // namespace

Result<void> run_mcp_command(const std::string& program, const std::vector<std::string>& args,
                             uint64_t timeout_seconds) {
  // No output is captured, so only the exit code and the wait outcome decide the result.
  ProcessCommand command = build_cli_command(program, args);
  command.in = StdioTarget::null();
  command.out = StdioTarget::null();
  command.err = StdioTarget::null();
  auto child = start_process(command);
  if (!child) return kind_err(McpCommandFailure::start_failed, fill(kMcpCommandStartFailed, {child.error()}));
  WaitOutcome outcome = wait_with_timeout(*child, timeout_seconds);
  switch (outcome.kind) {
    case WaitOutcome::Kind::Finished:
      // Only exit code 0 is success; any other code is the plain failed kind.
      if (outcome.exit_code == 0) return {};
      return kind_err(McpCommandFailure::failed, std::string(kMcpCommandFailed));
    case WaitOutcome::Kind::Running:
      // The whole group: npm's launcher runs the real CLI as a grandchild,
      // which would otherwise go on and could still change its file.
      child->kill_and_reap();
      return kind_err(McpCommandFailure::timeout, std::string(kMcpCommandTimeout));
    // A failed wait falls through to the kill below, so no child is left behind whatever its
    // state.
    case WaitOutcome::Kind::Failed:
      break;
  }
  child->kill_and_reap();
  return kind_err(McpCommandFailure::wait_failed, fill(kMcpCommandWaitFailed, {outcome.error}));
}

Result<McpConnectResult> connect_mcp(const McpConnectInput& input, bool english, uint64_t timeout_seconds) {
  // The checks run in the order client, address, CLI path, existing entry, and each returns before
  // any command is started.
  const ToolSetup* tool = mcp_client(input.client);
  if (!tool) return err(std::string(kMcpUnsupportedClient));
  const McpClientSetup& client = *tool->mcp;
  auto url = normalize_mcp_url(input.endpoint);
  if (!url) return std::move(url).take_error();
  auto program = resolve_cli_path(tool->facts);
  if (!program) return text_error(kMcpNotInstalled, english);
  auto entry = read_mcp_entry(client);
  if (!entry) return std::move(entry).take_error();

  McpConnectResult result;
  result.client = input.client;
  result.url = *url;
  result.scope = std::string(client.scope);

  // Set only after a successful removal, so a restore is tried only when the old entry is really
  // gone.
  std::optional<std::string> previous;  // a removed entry's stored address
  bool run_add = true;
  switch (entry->kind) {
    case ExistingMcpEntry::Kind::unsupported:
      return text_error(kMcpUnsupportedEntry, english);
    case ExistingMcpEntry::Kind::absent:
      result.status = "added";
      break;
    case ExistingMcpEntry::Kind::url:
      // Already at this address: no command runs, but the values are still saved below.
      if (mcp_entry_matches(entry->url, *url)) {
        result.status = "alreadyConfigured";
        run_add = false;
        break;
      }
      // A different address is replaced only with the page's replaceExisting confirmation; without
      // it nothing is changed.
      if (!input.replaceExisting) return text_error(kMcpConfirmationRequired, english);
      // A client without remove_args adds over the old entry directly, leaving nothing to restore
      // if that add fails.
      if (client.remove_args) {
        if (!run_mcp_command(*program, client.remove_args(kMcpServerName), timeout_seconds))
          return text_error(kMcpRemoveFailed, english);
        previous = entry->url;
      }
      result.status = "replaced";
      break;
  }

  if (run_add) {
    auto added = run_mcp_command(*program, client.add_args(kMcpServerName, *url), timeout_seconds);
    if (!added) {
      // The previous address is put back only if safe_to_re_add allows it; either way the call
      // fails, and the message says whether the old entry is back.
      if (previous) {
        bool restored = safe_to_re_add(*previous) &&
                        run_mcp_command(*program, client.add_args(kMcpServerName, *previous), timeout_seconds).ok();
        return text_error(restored ? kMcpPreviousRestored : kMcpBothFailed, english);
      }
      // Only a timeout gets its own message; the failed, start_failed and wait_failed kinds share
      // the registration message.
      bool timed_out = added.kind<McpCommandFailure>() == McpCommandFailure::timeout;
      return text_error(timed_out ? kMcpTimedOut : kMcpRegistrationFailed, english);
    }
  }

  // Reached for added, replaced and alreadyConfigured alike.
  save_mcp_values(input, *url, result.notes, english);
  return result;
}

std::string serialize_mcp_connect_result(const McpConnectResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("client").string(result.client);
  out.key("url").string(result.url);
  out.key("scope").string(result.scope);
  out.key("status").string(result.status);
  out.key("notes").strings(result.notes);
  out.end_object();
  return out.take();
}

}  // namespace tessary
