#include "bridge/commands.hpp"
#include "core/locale.hpp"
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
  // A fault in the registration answers with this command's own text, not
  // the runtime's description of the failed task.
  auto result = [&]() -> Result<McpConnectResult> {
    try {
      return connect_mcp(*input, english);
    } catch (...) {
      return err(std::string(kMcpTaskFailed.pick(english)));
    }
  }();
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_mcp_connect_result(*result));
}

}  // namespace tessary
