#include "mcp/mcp_url.hpp"

#include "core/text.hpp"
#include "formats/url.hpp"

namespace tessary {

Result<std::string> normalize_mcp_url(std::string_view endpoint) {
  // Decoded arguments are valid UTF-8; anything else has nothing to trim.
  std::string_view text = is_valid_utf8(endpoint) ? trim_unicode_space(endpoint) : endpoint;
  if (text.empty()) return err(std::string(kMcpEndpointRequired));
  std::string full = text.find("://") != std::string_view::npos ? std::string(text) : "https://" + std::string(text);

  auto parsed = parse_http_url(full);
  if (!parsed) {
    if (parsed.kind<UrlFailure>() == UrlFailure::not_http) return err(std::string(kMcpInvalidScheme));
    return err(std::string(kMcpInvalidUrl));
  }
  Url url = std::move(parsed).value();
  if (url.host.empty()) return err(std::string(kMcpInvalidUrl));
  if (!url.username.empty() || !url.password.empty()) return err(std::string(kMcpCredentialsNotAllowed));
  if (url.query || url.fragment) return err(std::string(kMcpQueryNotAllowed));
  // Segments as parsed: "" has none, "/" one empty one, "/mcp/" "mcp" and an empty one.
  const auto& p = url.path;
  bool allowed = p.empty() || (p.size() == 1 && (p[0].empty() || p[0] == "mcp")) ||
                 (p.size() == 2 && p[0] == "mcp" && p[1].empty());
  if (!allowed) return err(std::string(kMcpPathNotAllowed));

  url.path = {"mcp"};
  std::string out = url.href();
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace tessary
