// The HTTP client of the gateway check: GET requests on libcurl, one client
// (one connection cache, no cookies) per check. Proxies come from the
// environment as libcurl reads them, and HTTP_PROXY too (where http_proxy is
// not set); server certificates are checked against the system's roots, or
// SSL_CERT_FILE / SSL_CERT_DIR when set.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "formats/url.hpp"
#include "gateway/request_error.hpp"

namespace tessary {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  // From the start of a request, redirects included, to the end of its body.
  std::chrono::milliseconds total_timeout{30'000};
  // A larger answer body counts as unreadable.
  size_t max_body = size_t{32} << 20;
  // The same for the gateway check's model information, which is read as it
  // arrives and never held whole: a LiteLLM proxy sends about 2.5 KB per
  // deployment, so a large gateway's listing is far past max_body.
  size_t max_model_info_body = size_t{1} << 30;
  size_t max_redirects = 10;
};

struct HttpGet {
  Url url;
  // Sent in this order, on top of the client's own Host and "Accept: */*"
  // (a header named accept replaces the latter). Values must not hold control
  // characters other than tab.
  std::vector<std::pair<std::string, std::string>> headers;
  // A redirect to another origin (scheme, host or port): followed without
  // `headers`, or not followed, the redirect answer being the answer. A
  // redirect from https to http is never followed.
  bool follow_cross_origin = true;
  // When set, a 2xx answer's body goes here as it arrives, part by part,
  // instead of into HttpResponse::body, which is then empty when it all came.
  std::function<void(std::string_view part)> body_sink = {};
  // In place of the client's max_body, for this request.
  std::optional<size_t> max_body = {};
};

struct HttpResponse {
  uint16_t status = 0;
  // A 2xx answer's body; absent when it could not be read whole (a time-out,
  // a broken connection, a body over the limit), empty when a body_sink took
  // it. Any other answer is decided once its headers are in: its body is
  // never read.
  std::optional<std::string> body;
};

// An answer arrived, or the request failed without one.
struct HttpOutcome {
  std::optional<HttpResponse> response;
  RequestErrorKind failure = RequestErrorKind::network;  // when there is no response
};

class HttpClient {
 public:
  // Fails with the client's own description of what went wrong.
  static Result<std::unique_ptr<HttpClient>> create(const HttpLimits& limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpOutcome get(const HttpGet& request);

 private:
  struct Handle;
  explicit HttpClient(std::unique_ptr<Handle> handle, const HttpLimits& limits);
  std::unique_ptr<Handle> handle_;
  HttpLimits limits_;
};

// Whether an HTTP status is a success (2xx).
constexpr bool http_success(int status) { return status >= 200 && status <= 299; }

}  // namespace tessary
