/*
 * Answers apply_setup by decoding "input" and then "locale", rejecting with the first decoding
 * error, then resolving with the serialised apply result or rejecting with apply_setup's error.
 */
#include "bridge/commands.hpp"
#include "setup/apply.hpp"
#include "setup/setup_input.hpp"

namespace tessary {

void run_apply_setup(PageCall& call) {
  auto args = call.arguments();
  auto input = args.get("input", decode_setup_input);
  if (!input) return call.responder->reject(input.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  auto result = apply_setup(std::move(input).value(), *locale);
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_apply_result(*result));
}

}  // namespace tessary
