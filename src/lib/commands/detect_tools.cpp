/*
 * Hands every detect-tools call to reject_not_available without reading any argument.
 */
#include "lib/commands.hpp"

namespace tessary {

void run_detect_tools(PageCall& call) { reject_not_available(call); }

}  // namespace tessary
