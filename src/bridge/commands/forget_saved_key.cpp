#include "bridge/commands.hpp"
#include "settings/saved_key.hpp"

namespace tessary {

void run_forget_saved_key(PageCall& call) {
  auto entry = api_key_entry();
  if (!entry) return call.responder->reject(std::move(entry).error());
  auto forgotten = entry->forget();
  if (!forgotten) return call.responder->reject(std::move(forgotten).error());
  call.responder->resolve("null");
}

}  // namespace tessary
