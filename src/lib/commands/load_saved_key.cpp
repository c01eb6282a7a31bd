/*
 * Hands every load-saved-key call to reject_not_available without reading any argument.
 */
#include "lib/commands.hpp"

namespace tessary {

void run_load_saved_key(PageCall& call) { reject_not_available(call); }

}  // namespace tessary
