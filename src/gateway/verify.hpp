// The gateway check: the model list read with the API key, then the model
// information of those models, giving the usable chat models.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/http_client.hpp"
#include "gateway/model_info_fwd.hpp"

namespace tessary {

// Why a gateway check failed, for callers to decide by; verify_text words it.
enum class VerifyFailure {
  no_client,        // the HTTP client could not be made (`client_error`)
  no_answer,        // a request got no HTTP answer (`no_answer`)
  key_refused,      // the model list answered 401 or 403
  list_status,      // the model list answered another status that is no success
  list_unreadable,  // the model list's body is no list of models
  info_refused,     // the model information answered a status that is no success
  info_unreadable,  // the model information's body could not be read
  no_chat_models,   // no listed model is a usable chat model
};

struct VerifyResult {
  std::optional<VerifyFailure> failure;  // none: the check passed
  // The HTTP status the outcome names (see verify_gateway), or none.
  std::optional<uint16_t> status;
  RequestErrorKind no_answer = RequestErrorKind::network;  // with VerifyFailure::no_answer
  std::string client_error;                                // with VerifyFailure::no_client
  std::vector<std::string> models;                         // ascending; empty unless ok
  // Same order as models, never sent to the page; empty with ModelDetail::names.
  std::vector<ModelInfo> model_infos;

  bool ok() const { return !failure; }

  // Out of line, where ModelInfo is complete, so that the page's check can be
  // called without the JSON library.
  VerifyResult();
  ~VerifyResult();
  VerifyResult(VerifyResult&&) noexcept;
  VerifyResult& operator=(VerifyResult&&) noexcept;
};

// The endpoint's one canonical form: trailing "/" removed, then one trailing
// "/v1" (exactly, lower-case), then trailing "/" again. No trimming of
// blanks; the result may be empty. The gateway base is this plus "/v1".
std::string normalize_endpoint(std::string_view endpoint);

// The two addresses one endpoint gives, normalised once.
struct GatewayUrls {
  std::string endpoint;  // normalised: Claude Code's Anthropic API is here
  std::string v1_base;   // endpoint + "/v1": Codex, OpenCode and the model lists
};

GatewayUrls gateway_urls(std::string_view endpoint);

// GET {base}/models (`base` without its trailing "/") with
// "Authorization: Bearer {key}", then
// GET {base}/model/info?include_team_models=false&healthy_only=false with
// "accept: application/json" and "x-litellm-api-key: {key}", on one client
// made for this check and released with it. Never fails: a failed check is
// a result with its failure. `status` is the model list's on success, when
// no chat model is usable and on every model-list answer that failed; the
// model information's when that answer is not a success; none when a
// request got no answer, the client could not be created, or the model
// information could not be read.
// `detail`: records as apply needs them, or only the names, as the page is
// told. Both answers are read as they arrive and never held whole.
VerifyResult verify_gateway(std::string_view base, std::string_view api_key, const HttpLimits& limits = {},
                            ModelDetail detail = ModelDetail::records);

// The same at the `v1_base` of addresses already normalised.
VerifyResult verify_gateway(const GatewayUrls& urls, std::string_view api_key, const HttpLimits& limits = {},
                            ModelDetail detail = ModelDetail::records);

// The check of an endpoint as the user typed it, for the page: the names
// of the usable models only.
VerifyResult verify_endpoint(std::string_view endpoint, std::string_view api_key);

// The outcome for the user, in the chosen language: the failure's message,
// or how many models were loaded.
std::string verify_text(const VerifyResult& result, bool english);

// The page's answer: {"ok":...,"status":N|null,"detail":"...","models":[...]},
// `detail` being verify_text's.
std::string serialize_verify_result(const VerifyResult& result, bool english);

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_with_reason(uint16_t code);

}  // namespace tessary
