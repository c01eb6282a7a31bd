// What the user types into the one MCP address, and every code a bad one gets.
#include <gtest/gtest.h>

#include "mcp/mcp_url.hpp"

namespace tessary {
namespace {

struct UrlCase {
  const char* input;
  const char* expected;  // the address, or the error code
};

const UrlCase kNormalised[] = {
    {"  example.com  ", "https://example.com/mcp"},
    {"\u3000example.com\u00a0\n", "https://example.com/mcp"},
    {"example.com/", "https://example.com/mcp"},
    {"example.com/mcp", "https://example.com/mcp"},
    {"example.com/mcp/", "https://example.com/mcp"},
    {"http://example.com:8080/mcp/", "http://example.com:8080/mcp"},
    {"https://example.com:443/mcp", "https://example.com/mcp"},
    {"https://example.com:0443", "https://example.com/mcp"},
    {"http://example.com:80", "http://example.com/mcp"},
    {"http://example.com:443", "http://example.com:443/mcp"},
    {"HTTPS://EXAMPLE.COM/mcp", "https://example.com/mcp"},
    {"https://example.com/a/../mcp", "https://example.com/mcp"},
    {"https://example.com/mcp/.", "https://example.com/mcp"},
    {"https://example.com\\mcp", "https://example.com/mcp"},
    {"https://exa\tmple.com/mcp", "https://example.com/mcp"},
    {"https://example.com./mcp", "https://example.com./mcp"},
    {"https://0x7f.1/mcp", "https://127.0.0.1/mcp"},
    {"[::1]:9000", "https://[::1]:9000/mcp"},
    {"https://bücher.example", "https://xn--bcher-kva.example/mcp"},
    {"https://example.com:/mcp", "https://example.com/mcp"},
    {"localhost:3000", "https://localhost:3000/mcp"},
};

const UrlCase kRefused[] = {
    {"", "MCP_ENDPOINT_REQUIRED"},
    {" \t\u2003 ", "MCP_ENDPOINT_REQUIRED"},
    {"https://", "MCP_INVALID_URL"},
    {"https://exa mple.com", "MCP_INVALID_URL"},
    {"https://example.com:99999", "MCP_INVALID_URL"},
    // "://" only inside the query: no prefix, so no scheme at all.
    {"example.com/x?u=http://y", "MCP_INVALID_URL"},
    {"ftp://example.com/mcp", "MCP_INVALID_SCHEME"},
    {"ws://example.com/mcp", "MCP_INVALID_SCHEME"},
    {"file:///mcp", "MCP_INVALID_SCHEME"},
    {"file://[x", "MCP_INVALID_URL"},
    {"https://user@example.com/mcp", "MCP_URL_CREDENTIALS_NOT_ALLOWED"},
    {"https://:secret@example.com/mcp", "MCP_URL_CREDENTIALS_NOT_ALLOWED"},
    {"https://user:secret@example.com", "MCP_URL_CREDENTIALS_NOT_ALLOWED"},
    {"https://example.com/mcp?", "MCP_URL_QUERY_NOT_ALLOWED"},
    {"https://example.com/mcp#", "MCP_URL_QUERY_NOT_ALLOWED"},
    {"https://example.com/mcp?a=1", "MCP_URL_QUERY_NOT_ALLOWED"},
    {"example.com#top", "MCP_URL_QUERY_NOT_ALLOWED"},
    {"https://example.com/MCP", "MCP_URL_PATH_NOT_ALLOWED"},
    {"https://example.com/%6Dcp", "MCP_URL_PATH_NOT_ALLOWED"},
    {"https://example.com//mcp", "MCP_URL_PATH_NOT_ALLOWED"},
    {"https://example.com/mcp//", "MCP_URL_PATH_NOT_ALLOWED"},
    {"https://example.com/v1", "MCP_URL_PATH_NOT_ALLOWED"},
    {"https://example.com/mcp/x", "MCP_URL_PATH_NOT_ALLOWED"},
    // No "://": the prefix makes it "https://https:/h".
    {"https:/h", "MCP_URL_PATH_NOT_ALLOWED"},
};

TEST(McpUrl, NormalisesToOneAddress) {
  for (const auto& c : kNormalised) {
    auto url = normalize_mcp_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error();
    EXPECT_EQ(*url, c.expected) << c.input;
  }
}

TEST(McpUrl, RefusesWithItsCode) {
  for (const auto& c : kRefused) {
    auto url = normalize_mcp_url(c.input);
    ASSERT_FALSE(url.ok()) << c.input << " gave " << *url;
    EXPECT_EQ(url.error(), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace tessary
