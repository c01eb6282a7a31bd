// `connect_mcp`'s work: registering the "tessary" MCP server with Claude Code
// (user scope) or Codex (global) through the client's own command line, and
// remembering the client and the address in the settings file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/locale.hpp"
#include "core/result.hpp"
#include "mcp/connect_input.hpp"

namespace tessary {

// How one run failed, and the code its error text carries; they stay inside
// registration.
enum class McpCommandFailure { failed, timeout, start_failed, wait_failed };
inline constexpr std::string_view kMcpCommandFailed = "MCP_COMMAND_FAILED";
inline constexpr std::string_view kMcpCommandTimeout = "MCP_COMMAND_TIMEOUT";
inline constexpr std::string_view kMcpCommandStartFailed = "MCP_COMMAND_START_FAILED:{}";
inline constexpr std::string_view kMcpCommandWaitFailed = "MCP_COMMAND_WAIT_FAILED:{}";

// One run may wait this long (a Codex add can wait for a browser sign-in).
inline constexpr uint64_t kMcpCommandTimeoutSeconds = 600;

inline constexpr BilingualText kMcpNotInstalled = {"선택한 MCP 클라이언트가 설치되어 있지 않습니다.",
                                                   "The selected MCP client is not installed."};
inline constexpr BilingualText kMcpUnsupportedEntry = {
    "기존 tessary MCP 설정 형식을 확인할 수 없어 자동으로 교체하지 않았습니다.",
    "The existing tessary MCP configuration has an unsupported format and was not replaced."};
inline constexpr BilingualText kMcpConfirmationRequired = {
    "기존 tessary MCP 연결을 교체하려면 확인이 필요합니다.",
    "Confirmation is required to replace the existing tessary MCP connection."};
inline constexpr BilingualText kMcpRemoveFailed = {"기존 Claude MCP 연결을 제거하지 못했습니다.",
                                                   "Could not remove the existing Claude MCP connection."};
inline constexpr BilingualText kMcpPreviousRestored = {
    "새 MCP 연결에 실패해 기존 Claude 연결을 복원했습니다.",
    "The new MCP connection failed, so the previous Claude connection was restored."};
inline constexpr BilingualText kMcpBothFailed = {
    "새 MCP 연결과 기존 Claude 연결 복원에 모두 실패했습니다. Claude MCP 설정을 직접 확인해 주세요.",
    "Both the new MCP connection and restoration of the previous Claude connection failed. Check the Claude MCP "
    "settings manually."};
inline constexpr BilingualText kMcpTimedOut = {
    "MCP 연결 시간이 초과되었습니다. 브라우저 인증을 완료한 뒤 다시 시도해 주세요.",
    "The MCP connection timed out. Complete browser authentication and try again."};
inline constexpr BilingualText kMcpRegistrationFailed = {"MCP 등록 명령을 완료하지 못했습니다.",
                                                         "Could not complete the MCP registration command."};
inline constexpr BilingualText kMcpValuesNotSaved = {
    "MCP 연결은 완료했지만 입력값을 저장하지 못했습니다.",
    "The MCP connection was completed, but the entered values could not be saved."};
inline constexpr BilingualText kMcpTaskFailed = {"MCP 연결 작업을 완료하지 못했습니다.",
                                                 "Could not complete the MCP connection task."};

// Runs the program with all three streams on the null device and waits at
// most `timeout_seconds`; a run still going then is ended with its whole
// process group. Fails with one of the kinds above, its code as the text.
Result<void> run_mcp_command(const std::string& program, const std::vector<std::string>& args,
                             uint64_t timeout_seconds = kMcpCommandTimeoutSeconds);

struct McpConnectResult {
  std::string client;
  std::string url;
  std::string scope;
  std::string status;  // "added", "replaced" or "alreadyConfigured"
  std::vector<std::string> notes;
};

// Fails with an MCP error code of the inspection or one of the texts above.
// A fault that escapes it is the caller's to answer: the command gives
// kMcpTaskFailed, not the runtime's description.
Result<McpConnectResult> connect_mcp(const McpConnectInput& input, bool english,
                                     uint64_t timeout_seconds = kMcpCommandTimeoutSeconds);

// Compact JSON, keys client, url, scope, status, notes.
std::string serialize_mcp_connect_result(const McpConnectResult& result);

}  // namespace tessary
