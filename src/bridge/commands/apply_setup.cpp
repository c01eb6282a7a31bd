#include "bridge/commands.hpp"
#include "core/locale.hpp"
#include "core/runtime.hpp"
#include "setup/apply.hpp"
#include "setup/setup_input.hpp"
#include "gateway/verify.hpp"

namespace tessary {

// Runs on its task: the checks and the gateway check without the settings
// lock, then the writing on a blocking thread under it.
void run_apply_setup(PageCall& call) {
  auto args = call.arguments();
  auto input = args.get("input", decode_setup_input);
  if (!input) return call.responder->reject(input.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());

  bool english = locale_is_english(*locale);
  if (auto invalid = validate_setup_input(*input, english)) return call.responder->reject(std::move(*invalid));

  std::string base = normalize_endpoint(input->endpoint) + "/v1";
  VerifyResult verified = verify_gateway(base, input->apiKey, english);
  if (!verified.ok) return call.responder->reject(std::move(verified.detail));
  if (!find_verified_model(input->model, verified.models))
    return call.responder->reject(model_not_available_text(english));
  input->modelIds = verified.models;

  auto outcome = run_blocking<ApplyResult>([input = std::move(input).value(), locale = std::move(locale).value(),
                                            infos = std::move(verified.model_infos)] {
    return apply_setup_blocking(input, locale, infos);
  });
  auto result = std::move(outcome).flatten();
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_apply_result(*result));
}

}  // namespace tessary
