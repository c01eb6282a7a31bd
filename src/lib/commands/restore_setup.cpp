/*
 * Decodes tool and locale, rejecting at the first failure, then takes the settings lock, rejecting
 * if it cannot, and calls reject_not_available while the guard is still in scope.
 */
#include "lib/commands.hpp"
#include "setup/settings_lock.hpp"

namespace tessary {

void run_restore_setup(PageCall& call) {
  auto args = call.arguments();
  auto tool = args.get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  auto guard = lock_settings();
  if (!guard) return call.responder->reject(guard.error());
  reject_not_available(call);
}

}  // namespace tessary
