/*
 * Decodes the tool name, rejecting on failure, and otherwise hands the call to
 * reject_not_available.
 */
#include "lib/commands.hpp"

namespace tessary {

void run_inspect_running_processes(PageCall& call) {
  auto tool = call.arguments().get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  reject_not_available(call);
}

}  // namespace tessary
