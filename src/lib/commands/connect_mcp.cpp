/*
 * Decodes the MCP connect input and the locale, rejecting with the first decoding error, then
 * hands the call to reject_not_available.
 */
#include "lib/commands.hpp"
#include "mcp/connect_input.hpp"

namespace tessary {

void run_connect_mcp(PageCall& call) {
  auto args = call.arguments();
  auto input = args.get("input", decode_mcp_connect_input);
  if (!input) return call.responder->reject(input.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  reject_not_available(call);
}

}  // namespace tessary
