/*
 * Reads the "client" and then the "endpoint" string, rejecting with whichever fails first, then
 * resolves with the serialised MCP connection inspection or rejects with the inspection's error.
 */
#include "bridge/commands.hpp"
#include "mcp/connection_state.hpp"

namespace tessary {

void run_inspect_mcp_connection(PageCall& call) {
  auto args = call.arguments();
  auto client = args.get("client", decode_string);
  if (!client) return call.responder->reject(client.error());
  auto endpoint = args.get("endpoint", decode_string);
  if (!endpoint) return call.responder->reject(endpoint.error());
  auto inspection = inspect_mcp_connection(*client, *endpoint);
  if (!inspection) return call.responder->reject(std::move(inspection).error());
  call.responder->resolve(serialize_mcp_inspection(*inspection));
}

}  // namespace tessary
