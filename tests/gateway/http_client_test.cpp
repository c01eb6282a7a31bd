// The HTTP client on its own: answers decided on their headers, redirects,
// and the proxy variables.
#include "gateway/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/test_gateway.hpp"

namespace tessary {
namespace {

using testing::GatewayReply;
using testing::RecordedRequest;
using testing::TestGateway;
using Clock = std::chrono::steady_clock;
using Delivery = GatewayReply::Delivery;

constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kProxyVariables) unsetenv(v);
  }
  void TearDown() override {
    for (const char* v : kProxyVariables) unsetenv(v);
  }

  // With the real limits: a wait for a body would last 30 s.
  HttpOutcome get(const std::string& url, bool follow_cross_origin = true) {
    auto client = HttpClient::create();
    EXPECT_TRUE(client.ok());
    auto parsed = parse_http_url(url);
    EXPECT_TRUE(parsed.ok()) << url;
    return (*client)->get(HttpGet{*parsed, {{"Authorization", "Bearer k"}}, follow_cross_origin});
  }
};

// A gateway that sends the status and headers and then nothing: an answer
// that is no 2xx is decided at once; a redirect is followed at once.
TEST_F(HttpClientTest, AnswersThatAreNo2xxEndAtTheirHeaders) {
  TestGateway other;
  other.handler = [](const RecordedRequest&) { return GatewayReply{200, "{}"}; };
  const struct {
    const char* name;
    int status;
    const char* location;  // "{other}" for the other gateway's origin
    bool follow_cross_origin;
    int answer;
    std::optional<std::string> body;
  } cases[] = {
      {"401", 401, nullptr, true, 401, std::nullopt},
      {"403", 403, nullptr, true, 403, std::nullopt},
      {"404", 404, nullptr, true, 404, std::nullopt},
      {"500", 500, nullptr, true, 500, std::nullopt},
      {"503", 503, nullptr, true, 503, std::nullopt},
      {"another status", 418, nullptr, true, 418, std::nullopt},
      {"302 followed on the same origin", 302, "/v1/models", true, 200, "{\"data\":[]}"},
      {"302 followed to another origin", 302, "{other}/v1/models", true, 200, "{}"},
      {"302 to another origin not followed", 302, "{other}/v1/models", false, 302, std::nullopt},
      {"302 without Location", 302, nullptr, true, 302, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGateway gw;
    gw.models = {200, "{\"data\":[]}"};
    GatewayReply::Headers headers;
    if (c.location) {
      std::string location = c.location;
      if (location.starts_with("{other}")) location = other.origin("localhost") + location.substr(7);
      headers.emplace_back("Location", location);
    }
    gw.handler = [&](const RecordedRequest& r) -> std::optional<GatewayReply> {
      if (r.path() != "/stalls") return std::nullopt;
      return GatewayReply{c.status, "{\"error\":\"x\"}", headers, Delivery::stall_after_headers};
    };
    auto start = Clock::now();
    auto outcome = get(gw.origin() + "/stalls", c.follow_cross_origin);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, c.answer);
    EXPECT_EQ(outcome.response->body, c.body);
  }
}

// A 2xx body is still read whole, and one that stalls is no body.
TEST_F(HttpClientTest, A2xxBodyIsReadWhole) {
  TestGateway gw;
  gw.models = {200, "{\"data\":[]}"};
  auto outcome = get(gw.origin() + "/v1/models");
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->body, "{\"data\":[]}");

  auto client = HttpClient::create(HttpLimits{.total_timeout = std::chrono::milliseconds(500)});
  ASSERT_TRUE(client.ok());
  gw.models = {200, "{\"data\":[]}", {}, Delivery::stall_after_headers};
  outcome = (*client)->get(HttpGet{parse_http_url(gw.origin() + "/v1/models").value(), {}});
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->status, 200);
  EXPECT_EQ(outcome.response->body, std::nullopt);
}

// A fault in the body's reader comes out of get() once the transfer is over,
// never through libcurl; the client serves the next request.
TEST_F(HttpClientTest, AFaultInTheBodySinkIsThrownAfterTheTransfer) {
  TestGateway gw;
  gw.models = {200, "{\"data\":[]}"};
  auto client = HttpClient::create();
  ASSERT_TRUE(client.ok());
  auto url = parse_http_url(gw.origin() + "/v1/models").value();
  auto throwing = [](std::string_view) { throw std::runtime_error("reader failed"); };
  EXPECT_THROW((*client)->get(HttpGet{url, {}, true, throwing}), std::runtime_error);
  auto again = (*client)->get(HttpGet{url, {}});
  ASSERT_TRUE(again.response);
  EXPECT_EQ(again.response->body, "{\"data\":[]}");
}

// Location references resolve against the request's URL, as libcurl resolves them.
TEST_F(HttpClientTest, RedirectTargetsResolveAgainstTheRequest) {
  const struct {
    const char* location;
    const char* target;  // as the gateway got it; null: the redirect is a failure
  } cases[] = {
      {"/v1/models", "/v1/models"}, {"models?x=1", "/a/models?x=1"},
      {"../b/models", "/b/models"}, {"  /v1/spaced  ", "/v1/spaced"},
      {"?q", "/a/old?q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    TestGateway g;
    g.handler = [&](const RecordedRequest& r) -> std::optional<GatewayReply> {
      if (r.target == "/a/old") return GatewayReply{301, "", {{"Location", c.location}}, Delivery::stall_after_headers};
      return GatewayReply{200, "ok"};
    };
    auto outcome = get(g.origin() + "/a/old");
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->body, "ok");
    auto reqs = g.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].target, c.target);
  }
  // A target that is no http URL at all ends the request.
  TestGateway g;
  g.handler = [](const RecordedRequest&) { return GatewayReply{302, "", {{"Location", "http://[x/"}}}; };
  auto outcome = get(g.origin() + "/a/old");
  EXPECT_FALSE(outcome.response);
  EXPECT_EQ(outcome.failure, RequestErrorKind::network);
}

// HTTP_PROXY counts for http:// as http_proxy does (libcurl reads only the
// latter); the lower-case variable wins where both are set, for the proxy
// and for the exceptions alike.
TEST_F(HttpClientTest, ProxyVariablesInBothCases) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;  // "{lower}", "{upper}": the two proxies
    const char* url;      // "{direct}": the gateway itself; else a name only a proxy knows
    const char* reached;  // "lower", "upper" or "direct"
    // clang-format off
  } cases[] = {
      {"HTTP_PROXY alone", {{"HTTP_PROXY", "{upper}"}}, "http://gateway.invalid/v1/models", "upper"},
      {"http_proxy alone", {{"http_proxy", "{lower}"}}, "http://gateway.invalid/v1/models", "lower"},
      {"both: the lower case wins", {{"http_proxy", "{lower}"}, {"HTTP_PROXY", "{upper}"}},
       "http://gateway.invalid/v1/models", "lower"},
      {"an empty http_proxy is unset", {{"http_proxy", ""}, {"HTTP_PROXY", "{upper}"}},
       "http://gateway.invalid/v1/models", "upper"},
      {"HTTP_PROXY over all_proxy", {{"all_proxy", "{lower}"}, {"HTTP_PROXY", "{upper}"}},
       "http://gateway.invalid/v1/models", "upper"},
      {"NO_PROXY", {{"HTTP_PROXY", "{upper}"}, {"NO_PROXY", "127.0.0.1"}}, "{direct}", "direct"},
      {"no_proxy", {{"HTTP_PROXY", "{upper}"}, {"no_proxy", "127.0.0.1"}}, "{direct}", "direct"},
      {"both exceptions: the lower case wins",
       {{"HTTP_PROXY", "{upper}"}, {"no_proxy", "other.invalid"}, {"NO_PROXY", "127.0.0.1"}}, "{direct}", "upper"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGateway lower, upper, direct;
    for (TestGateway* g : {&lower, &upper, &direct}) g->models = {200, "{}"};
    for (const char* v : kProxyVariables) unsetenv(v);
    for (const auto& [name, value] : c.env) {
      std::string v = value;
      if (v == "{lower}") v = lower.origin();
      if (v == "{upper}") v = upper.origin();
      setenv(name, v.c_str(), 1);
    }
    std::string url = c.url;
    if (url == "{direct}") url = direct.origin() + "/v1/models";
    auto outcome = get(url);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 200);
    std::string reached = !lower.requests().empty() ? "lower" : !upper.requests().empty() ? "upper" : "direct";
    EXPECT_EQ(reached, c.reached);
    if (reached != "direct") {
      auto reqs = (reached == "lower" ? lower : upper).requests();
      ASSERT_EQ(reqs.size(), 1u);
      EXPECT_EQ(reqs[0].target, url);
    }
  }
}

// HTTP_PROXY is for http:// only: an https request does not go to it.
TEST_F(HttpClientTest, HttpProxyIsNotForHttps) {
  TestGateway proxy;
  setenv("HTTP_PROXY", proxy.origin().c_str(), 1);
  int port;
  close(testing::bind_loopback(port));
  auto outcome = get("https://127.0.0.1:" + std::to_string(port) + "/v1/models");
  EXPECT_FALSE(outcome.response);
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
}  // namespace tessary
