/*
 * Decodes the setup input and the locale, rejecting with the first decoding error, then hands the
 * call to reject_not_available.
 */
#include "lib/commands.hpp"
#include "setup/setup_input.hpp"

namespace tessary {

void run_apply_setup(PageCall& call) {
  auto args = call.arguments();
  auto input = args.get("input", decode_setup_input);
  if (!input) return call.responder->reject(input.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  reject_not_available(call);
}

}  // namespace tessary
