/*
 * Checks a gateway base and API key with two GET requests made in order. The first reads the model
 * list at base/models with a Bearer header. The second streams base/model/info, sent with the key
 * in an x-litellm-api-key header, into a ModelInfoReader that is limited to the ids the first
 * request listed. Each way of failing ends in one VerifyFailure, with the HTTP status where there
 * is one. Success carries the usable model names and, for ModelDetail::records, their records as
 * well. verify_text and serialize_verify_result turn a result into the user's message and a JSON
 * object.
 */
#include "gateway/verify.hpp"

#include <algorithm>
#include <functional>

#include "core/json_out.hpp"
#include "core/locale.hpp"
#include "core/text.hpp"
#include "formats/json_reader.hpp"
#include "gateway/model_info.hpp"

namespace tessary {
namespace {

// The {} in these texts is filled in verify_text with the client's error, a status with its reason
// phrase, or the model count.
constexpr BilingualText kClientFailed{"HTTP 클라이언트 생성 실패: {}", "Could not create the HTTP client: {}"};
constexpr BilingualText kAuthFailed{"엔드포인트에 연결했지만 API 키 인증에 실패했습니다.",
                                    "Connected to the endpoint, but API key authentication failed."};
constexpr BilingualText kEndpointReturned{"엔드포인트가 {} 응답을 반환했습니다.", "The endpoint returned {}."};
constexpr BilingualText kListUnreadable{"모델 목록 응답을 읽지 못했습니다.", "Could not read the model list response."};
constexpr BilingualText kInfoDenied{
    "모델 상세 정보를 조회하지 못해 chat 타입을 확인할 수 없습니다. /v1/model/info 접근 권한을 확인하세요.",
    "Could not confirm chat model types. Check access to /v1/model/info."};
constexpr BilingualText kInfoInvalid{"모델 상세 정보 응답이 올바르지 않습니다.", "Invalid model/info response."};
constexpr BilingualText kNoChatModels{"이 API 키로 사용할 수 있는 chat 타입 모델이 없습니다.",
                                      "No chat models are available for this API key."};
constexpr BilingualText kConnected{"연결 성공 — 사용 가능한 모델 {}개를 불러왔습니다.",
                                   "Connected — loaded {} available models."};

// Appended to the model/info URL after any query it already has.
constexpr std::string_view kInfoQuery = "include_team_models=false&healthy_only=false";

struct Phrase {
  uint16_t code;
  const char* text;
};

// The standard reason phrases, never the server's own.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// The request URL, or the failure of building it (classified as any other).
HttpOutcome send(HttpClient& client, const std::string& address, std::optional<std::string_view> query,
                 std::vector<std::pair<std::string, std::string>> headers, bool follow_cross_origin,
                 std::function<void(std::string_view)> body_sink, std::optional<size_t> max_body = {}) {
  // A base that does not parse as an HTTP URL gets the same network outcome as a transport
  // failure, so the user sees the general network message.
  auto url = parse_http_url(address);
  if (!url) return HttpOutcome{std::nullopt, RequestErrorKind::network};  // as any request built wrong
  // With an existing query "x=1" the result is "x=1&" followed by the given query; with no query
  // or an empty one, the given query alone is used.
  if (query) url->query = url->query && !url->query->empty() ? *url->query + "&" + std::string(*query) : *query;
  // body_sink gets the body in parts as they arrive; max_body is set only by the model/info
  // request.
  return client.get(
      HttpGet{std::move(url).value(), std::move(headers), follow_cross_origin, std::move(body_sink), max_body});
}

// The model list's ids, read as the answer arrives: trimmed, non-empty,
// byte-sorted, each once; or nothing when the body is no JSON object with a
// "data" array. A key given twice counts by its last value.
class ModelIds {
 public:
  // Parts go to the JSON stream, which calls the handlers declared with stream_.
  void feed(std::string_view part) { stream_.feed(part); }

  std::optional<std::vector<std::string>> take() && {
    // Fails when the text did not finish as one valid object, or when no "data" array was kept.
    if (!stream_.finish() || !ids_) return std::nullopt;
    // Sorted by their places, so that the texts move once.
    std::vector<uint32_t> order(ids_->size());
    // Example: ids ["b","a","b"] gives order [1,0,2] (or [1,2,0]), and then sorted ["a","b"].
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return (*ids_)[a] < (*ids_)[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (uint32_t i : order)
      if (sorted.empty() || sorted.back() != (*ids_)[i]) sorted.push_back(std::move((*ids_)[i]));
    return sorted;
  }

 private:
  void element(JsonCursor& element) {
    std::optional<std::string_view> last;
    element.members([&](std::string_view name, JsonCursor& value) {
      // Each "id" member clears the previous value, so the last one decides, even when it is not a
      // string, in which case the element adds nothing.
      if (name != "id") return;
      last.reset();
      if (value.read_string(id_)) last = trim_unicode_space(id_);
    });
    // An id that is blank or only whitespace adds nothing.
    if (last && !last->empty()) ids_->emplace_back(*last);
  }

  // Set empty when a "data" array starts and cleared when "data" is not an array. A second "data"
  // array starts over, so the last one counts.
  std::optional<std::vector<std::string>> ids_;
  // One buffer, reused for every id read.
  std::string id_;
  JsonObjectStream stream_{{
      [this](std::string_view key) {
        // Only the "data" key's array is walked element by element.
        if (key != "data") return false;
        ids_.emplace();
        return true;
      },
      [this](std::string_view key, JsonCursor&) {
        if (key == "data") ids_.reset();  // no array
      },
      [this](JsonCursor& e) { element(e); },
  }};
};

// The check at a base without a trailing "/".
VerifyResult check_gateway(std::string_view base, std::string_view api_key, const HttpLimits& limits,
                           ModelDetail detail);

// A result that holds only the failure and the status; models stays empty.
VerifyResult failed(VerifyFailure failure, std::optional<uint16_t> status) {
  VerifyResult r;
  r.failure = failure;
  r.status = status;
  return r;
}

// Keeps the transport's kind so verify_text can give its message; no status is reported.
VerifyResult no_answer(RequestErrorKind kind) {
  VerifyResult r = failed(VerifyFailure::no_answer, std::nullopt);
  r.no_answer = kind;
  return r;
}

}  // namespace

VerifyResult::VerifyResult() = default;
VerifyResult::~VerifyResult() = default;
VerifyResult::VerifyResult(VerifyResult&&) noexcept = default;
VerifyResult& VerifyResult::operator=(VerifyResult&&) noexcept = default;

std::string normalize_endpoint(std::string_view endpoint) {
  auto strip_slashes = [&endpoint] {
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  };
  strip_slashes();
  if (endpoint.size() >= 3 && endpoint.substr(endpoint.size() - 3) == "/v1") endpoint.remove_suffix(3);
  strip_slashes();
  return std::string(endpoint);
}

GatewayUrls gateway_urls(std::string_view endpoint) {
  std::string normalized = normalize_endpoint(endpoint);
  return {normalized, normalized + "/v1"};
}

// Runs with default HttpLimits.
VerifyResult verify_endpoint(std::string_view endpoint, std::string_view api_key) {
  // The page is told only which models are usable.
  return verify_gateway(gateway_urls(endpoint), api_key, {}, ModelDetail::names);
}

// Linear search of the table: 404 gives "404 Not Found", and an unlisted 299 gives "299 <unknown
// status code>".
std::string status_with_reason(uint16_t code) {
  for (const auto& p : kPhrases)
    if (p.code == code) return std::to_string(code) + " " + p.text;
  return std::to_string(code) + " <unknown status code>";
}

// Strips trailing slashes only; "/v1" is neither added nor removed, so the base is used as given.
VerifyResult verify_gateway(std::string_view base, std::string_view api_key, const HttpLimits& limits,
                            ModelDetail detail) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return check_gateway(base, api_key, limits, detail);
}

VerifyResult verify_gateway(const GatewayUrls& urls, std::string_view api_key, const HttpLimits& limits,
                            ModelDetail detail) {
  return check_gateway(urls.v1_base, api_key, limits, detail);
}

namespace {

VerifyResult check_gateway(std::string_view base, std::string_view api_key, const HttpLimits& limits,
                           ModelDetail detail) {
  auto client = HttpClient::create(limits);
  // The client's error text is kept for the no_client message.
  if (!client) {
    VerifyResult r = failed(VerifyFailure::no_client, std::nullopt);
    r.client_error = client.error();
    return r;
  }

  std::string key(api_key);
  ModelIds listed;
  // This request follows redirects to other origins, unlike the model/info request below.
  auto list = send(**client, std::string(base) + "/models", std::nullopt, {{"Authorization", "Bearer " + key}}, true,
                   [&](std::string_view part) { listed.feed(part); });
  if (!list.response) return no_answer(list.failure);
  uint16_t s1 = list.response->status;
  // 401 and 403 are checked before the general success test, so they report the key rather than
  // the status.
  if (s1 == 401 || s1 == 403) return failed(VerifyFailure::key_refused, s1);
  if (!http_success(s1)) return failed(VerifyFailure::list_status, s1);
  // Without a body the stream is not consulted, and the list counts as unreadable.
  auto ids = list.response->body ? std::move(listed).take() : std::nullopt;
  if (!ids) return failed(VerifyFailure::list_unreadable, s1);

  // The key header must not reach another origin, so a redirect off this one
  // is not followed (its 3xx is then the answer).
  ModelInfoReader described(*ids, detail);
  auto info = send(
      **client, std::string(base) + "/model/info", kInfoQuery,
      {{"accept", "application/json"}, {"x-litellm-api-key", key}}, false,
      [&](std::string_view part) { described.feed(part); }, limits.max_model_info_body);
  if (!info.response) return no_answer(info.failure);
  uint16_t s2 = info.response->status;
  // Any non-success status, including 401, 403 and an unfollowed 3xx, reports access to
  // model/info.
  if (!http_success(s2)) return failed(VerifyFailure::info_refused, s2);
  if (!info.response->body) return failed(VerifyFailure::info_unreadable, std::nullopt);
  VerifyResult r;
  // In names mode only the ids are built. In records mode the ids are taken from the records, in
  // the same byte order.
  if (detail == ModelDetail::names) {
    auto names = std::move(described).names();
    if (!names) return failed(VerifyFailure::info_unreadable, std::nullopt);
    r.models = std::move(names).value();
  } else {
    auto infos = std::move(described).records();
    if (!infos) return failed(VerifyFailure::info_unreadable, std::nullopt);
    r.model_infos = std::move(infos).value();
    for (const auto& m : r.model_infos) r.models.push_back(m.id);
  }
  // An empty listing also ends here; it is reported with the list's status.
  if (r.models.empty()) return failed(VerifyFailure::no_chat_models, s1);
  // On success the status reported is the list's status, not model/info's.
  r.status = s1;
  return r;
}

}  // namespace

std::string verify_text(const VerifyResult& result, bool english) {
  // No failure means success, reported with the number of models.
  if (!result.failure) return fill(kConnected.pick(english), {std::to_string(result.models.size())});
  switch (*result.failure) {
    case VerifyFailure::no_client:
      return fill(kClientFailed.pick(english), {result.client_error});
    case VerifyFailure::no_answer:
      return request_error_text(result.no_answer, english);
    case VerifyFailure::key_refused:
      return std::string(kAuthFailed.pick(english));
    case VerifyFailure::list_status:
      // A missing status would show as "0 <unknown status code>".
      return fill(kEndpointReturned.pick(english), {status_with_reason(result.status.value_or(0))});
    case VerifyFailure::list_unreadable:
      return std::string(kListUnreadable.pick(english));
    case VerifyFailure::info_refused:
      return std::string(kInfoDenied.pick(english));
    case VerifyFailure::info_unreadable:
      return std::string(kInfoInvalid.pick(english));
    case VerifyFailure::no_chat_models:
      // This case, and any value outside the enumerators, falls through to the final return.
      break;
  }
  return std::string(kNoChatModels.pick(english));
}

// Writes {"ok", "status", "detail", "models"}; status is null when absent, and detail is the
// message from verify_text.
std::string serialize_verify_result(const VerifyResult& result, bool english) {
  JsonOut out;
  out.begin_object();
  out.key("ok").boolean(result.ok());
  out.key("status").or_null(result.status);
  out.key("detail").string(verify_text(result, english));
  out.key("models").strings(result.models);
  out.end_object();
  return out.take();
}

}  // namespace tessary
