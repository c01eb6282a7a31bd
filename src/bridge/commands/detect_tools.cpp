/*
 * Resolves with the serialised detected tools and reads no arguments.
 */
#include "bridge/commands.hpp"
#include "tools/detect.hpp"

namespace tessary {

void run_detect_tools(PageCall& call) { call.responder->resolve(serialize_detected_tools(detect_tools())); }

}  // namespace tessary
