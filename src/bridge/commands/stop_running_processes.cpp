/*
 * Stops a tool's approved processes: "tool", "approved" and "force" are decoded in that order, so
 * the first missing or mistyped one decides the rejection; the serialised stop result or the stop
 * error then answers.
 */
#include "bridge/commands.hpp"
#include "processes/stop.hpp"

namespace tessary {

void run_stop_running_processes(PageCall& call) {
  auto args = call.arguments();
  auto tool = args.get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  auto approved = args.get("approved", decode_running_processes);
  if (!approved) return call.responder->reject(approved.error());
  auto force = args.get("force", decode_bool);
  if (!force) return call.responder->reject(force.error());
  auto result = stop_running_processes(*tool, *approved, *force);
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_stop_result(*result));
}

}  // namespace tessary
