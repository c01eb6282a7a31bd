/*
 * Decodes endpoint, apiKey and locale in that order, rejecting with the first decoding error, then
 * hands the call to reject_not_available; no gateway check runs here.
 */
#include "lib/commands.hpp"

namespace tessary {

void run_verify_endpoint(PageCall& call) {
  auto args = call.arguments();
  auto endpoint = args.get("endpoint", decode_string);
  if (!endpoint) return call.responder->reject(endpoint.error());
  auto api_key = args.get("apiKey", decode_string);
  if (!api_key) return call.responder->reject(api_key.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  reject_not_available(call);
}

}  // namespace tessary
