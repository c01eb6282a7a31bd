#include "bridge/commands.hpp"
#include "core/locale.hpp"
#include "core/runtime.hpp"
#include "mcp/connect.hpp"
#include "mcp/connect_input.hpp"

namespace tessary {

void run_connect_mcp(PageCall& call) {
  auto args = call.arguments();
  auto input = args.get("input", decode_mcp_connect_input);
  if (!input) return call.responder->reject(input.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  bool english = locale_is_english(*locale);
  auto outcome = run_blocking<McpConnectResult>(
      [input = std::move(input).value(), english] { return connect_mcp_blocking(input, english); });
  // A failed job has its own text; the runtime's description is not shown.
  if (outcome.failed()) return call.responder->reject(std::string(kMcpTaskFailed.pick(english)));
  auto result = std::move(outcome).flatten();
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_mcp_connect_result(*result));
}

}  // namespace tessary
