/*
 * Resolves with the saved key as a JSON string, or JSON null when none is saved; a load failure
 * rejects.
 */
#include "bridge/commands.hpp"
#include "core/json_out.hpp"
#include "settings/saved_key.hpp"

namespace tessary {

void run_load_saved_key(PageCall& call) {
  auto key = load_saved_key();
  if (!key) return call.responder->reject(std::move(key).error());
  call.responder->resolve(*key ? json_string(**key) : "null");
}

}  // namespace tessary
