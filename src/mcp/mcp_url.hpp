// The one MCP address the system registers, and the error codes that travel
// to the page unchanged (the page shows its own text for each).
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

inline constexpr std::string_view kMcpUnsupportedClient = "MCP_UNSUPPORTED_CLIENT";
inline constexpr std::string_view kMcpEndpointRequired = "MCP_ENDPOINT_REQUIRED";
inline constexpr std::string_view kMcpInvalidUrl = "MCP_INVALID_URL";
inline constexpr std::string_view kMcpInvalidScheme = "MCP_INVALID_SCHEME";
inline constexpr std::string_view kMcpCredentialsNotAllowed = "MCP_URL_CREDENTIALS_NOT_ALLOWED";
inline constexpr std::string_view kMcpQueryNotAllowed = "MCP_URL_QUERY_NOT_ALLOWED";
inline constexpr std::string_view kMcpPathNotAllowed = "MCP_URL_PATH_NOT_ALLOWED";
inline constexpr std::string_view kMcpHomeNotFound = "MCP_HOME_NOT_FOUND";
inline constexpr std::string_view kMcpConfigReadFailed = "MCP_CONFIG_READ_FAILED";
inline constexpr std::string_view kMcpConfigParseFailed = "MCP_CONFIG_PARSE_FAILED";

// The server name in both clients.
inline constexpr std::string_view kMcpServerName = "tessary";

// What the user typed as "scheme://host[:port]/mcp": trimmed, "https://" put
// in front when it holds no "://", parsed as a browser would; only http and
// https, no credentials, no query or fragment (not even an empty one), and a
// path of "", "/", "/mcp" or "/mcp/". Fails with one of the codes above.
Result<std::string> normalize_mcp_url(std::string_view endpoint);

}  // namespace tessary
