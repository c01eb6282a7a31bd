#include "bridge/commands.hpp"
#include "core/json_out.hpp"
#include "core/locale.hpp"
#include "gateway/verify.hpp"

namespace tessary {

// Runs on its task: the check's two requests block this thread, not the page's.
void run_verify_endpoint(PageCall& call) {
  auto args = call.arguments();
  auto endpoint = args.get("endpoint", decode_string);
  if (!endpoint) return call.responder->reject(endpoint.error());
  auto api_key = args.get("apiKey", decode_string);
  if (!api_key) return call.responder->reject(api_key.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());

  VerifyResult result = verify_endpoint(*endpoint, *api_key, locale_is_english(*locale));

  JsonOut out;
  out.begin_object();
  out.key("ok").boolean(result.ok);
  out.key("status");
  if (result.status) {
    out.number(static_cast<uint64_t>(*result.status));
  } else {
    out.null();
  }
  out.key("detail").string(result.detail);
  out.key("models").strings(result.models);
  out.end_object();
  call.responder->resolve(out.take());
}

}  // namespace tessary
