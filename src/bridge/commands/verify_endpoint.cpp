#include "bridge/commands.hpp"
#include "core/locale.hpp"
#include "gateway/verify.hpp"

namespace tessary {

// Decodes "endpoint", "apiKey" and "locale" in order and rejects on the first failure; after that,
// whatever verify_endpoint returns is serialised and resolved, never rejected, in English or not
// by the locale.
void run_verify_endpoint(PageCall& call) {
  auto args = call.arguments();
  auto endpoint = args.get("endpoint", decode_string);
  if (!endpoint) return call.responder->reject(endpoint.error());
  auto api_key = args.get("apiKey", decode_string);
  if (!api_key) return call.responder->reject(api_key.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());

  call.responder->resolve(serialize_verify_result(verify_endpoint(*endpoint, *api_key), locale_is_english(*locale)));
}

}  // namespace tessary
