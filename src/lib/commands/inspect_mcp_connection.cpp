/*
 * Decodes the client and endpoint strings, rejecting with the first one that fails, then hands the
 * call to reject_not_available.
 */
#include "lib/commands.hpp"

namespace tessary {

void run_inspect_mcp_connection(PageCall& call) {
  auto args = call.arguments();
  auto client = args.get("client", decode_string);
  if (!client) return call.responder->reject(client.error());
  auto endpoint = args.get("endpoint", decode_string);
  if (!endpoint) return call.responder->reject(endpoint.error());
  reject_not_available(call);
}

}  // namespace tessary
