// The URL parser and both endpoint normalisers, on the same text. A parsed
// URL's serialisation parses again to itself; the gateway's two addresses
// come back the same from its "/v1" base; an MCP address that was
// accepted is accepted again as itself and is a URL of that same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "formats/url.hpp"
#include "gateway/verify.hpp"
#include "mcp/mcp_url.hpp"

using namespace tessary;

namespace {

void url_round_trip(std::string_view text) {
  auto url = parse_http_url(text);
  if (!url) {
    FUZZ_CHECK(url.error() == kUrlInvalid || url.error() == kUrlNotHttp);
    FUZZ_CHECK(url.kind<UrlFailure>() == (url.error() == kUrlNotHttp ? UrlFailure::not_http : UrlFailure::invalid));
    return;
  }
  FUZZ_CHECK(!url->host.empty() && (url->scheme == "http" || url->scheme == "https"));
  const std::string href = url->href();
  auto again = parse_http_url(href);
  FUZZ_CHECK(again.ok() && again->href() == href && again->request_url() == url->request_url());
  auto request = parse_http_url(url->request_url());
  FUZZ_CHECK(request.ok() && request->href() == url->request_url());
}

void gateway_endpoint(std::string_view text) {
  const GatewayUrls urls = gateway_urls(text);
  FUZZ_CHECK(urls.endpoint == normalize_endpoint(text) && urls.v1_base == urls.endpoint + "/v1");
  FUZZ_CHECK(!urls.endpoint.ends_with("/"));
  const GatewayUrls again = gateway_urls(urls.v1_base);
  FUZZ_CHECK(again.endpoint == urls.endpoint && again.v1_base == urls.v1_base);
}

void mcp_endpoint(std::string_view text) {
  auto normal = normalize_mcp_url(text);
  if (!normal) return;
  auto again = normalize_mcp_url(*normal);
  FUZZ_CHECK(again.ok() && *again == *normal);
  auto url = parse_http_url(*normal);
  FUZZ_CHECK(url.ok() && url->href() == *normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  url_round_trip(text);
  gateway_endpoint(text);
  mcp_endpoint(text);
  return 0;
}
