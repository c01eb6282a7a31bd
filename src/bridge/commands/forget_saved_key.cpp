/*
 * Forgets the saved key and resolves with JSON null, or rejects with its error.
 */
#include "bridge/commands.hpp"
#include "settings/saved_key.hpp"

namespace tessary {

void run_forget_saved_key(PageCall& call) {
  auto forgotten = forget_saved_key();
  if (!forgotten) return call.responder->reject(std::move(forgotten).error());
  call.responder->resolve("null");
}

}  // namespace tessary
