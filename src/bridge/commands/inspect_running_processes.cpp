/*
 * Lists the named tool's running processes: a missing or non-string "tool" rejects, otherwise the
 * serialised list or the listing error answers.
 */
#include "bridge/commands.hpp"
#include "processes/inspect.hpp"

namespace tessary {

void run_inspect_running_processes(PageCall& call) {
  auto tool = call.arguments().get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  auto listed = inspect_tool_processes(*tool);
  if (!listed) return call.responder->reject(std::move(listed).error());
  call.responder->resolve(serialize_running_processes(*listed));
}

}  // namespace tessary
