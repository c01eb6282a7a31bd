// verify_endpoint through build/tessary-invoke, as the page's call reaches it.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/invoke.hpp"
#include "support/test_gateway.hpp"

namespace tessary {
namespace {

using testing::GatewayReply;
using testing::run_invoke;
using testing::TestGateway;

// The machine's proxy settings must not divert loopback requests.
const std::map<std::string, std::string> kNoProxy = {{"http_proxy", ""},  {"https_proxy", ""}, {"HTTP_PROXY", ""},
                                                     {"HTTPS_PROXY", ""}, {"all_proxy", ""},   {"ALL_PROXY", ""}};

// Of the four listed ids, embed is dropped as an embedding model. mid counts through its top-level
// mode, though it has no model_info. The answer lists the remaining 3 in ascending order.
TEST(InvokeVerifyEndpoint, AnswersWithTheChatModelsInAscendingOrder) {
  TestGateway gw;
  gw.models = GatewayReply(200, R"({"data":[{"id":"zeta"},{"id":"alpha"},{"id":"embed"},{"id":"mid"}]})");
  gw.info = GatewayReply(200,
                         R"({"data":[{"model_name":"zeta","model_info":{"mode":"chat"}},)"
                         R"({"model_name":"mid","mode":"chat"},{"model_name":"alpha","model_info":{"mode":"chat"}},)"
                         R"({"model_name":"embed","model_info":{"mode":"embedding"}}]})");
  // The trailing slash checks that the endpoint is normalised before /models is added.
  std::string endpoint = gw.origin() + "/v1/";
  auto r = run_invoke({"verify_endpoint", R"({"endpoint":")" + endpoint + R"(","apiKey":"k","locale":"en"})"},
                      kNoProxy);
  EXPECT_EQ(r.exit_code, 0);
  // A successful check exits 0, and the English detail gives the count of chat models found.
  EXPECT_EQ(
      r.out,
      R"({"ok":true,"status":200,"detail":"Connected — loaded 3 available models.","models":["alpha","mid","zeta"]})");
  auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/v1/models");  // "/v1/" normalised, then "/v1" appended once

  // The locale is matched without regard to case: "kO" gets the Korean-language detail with the
  // same count.
  r = run_invoke({"verify_endpoint", R"({"endpoint":")" + endpoint + R"(","apiKey":"k","locale":"kO"})"}, kNoProxy);
  EXPECT_EQ(
      r.out,
      R"({"ok":true,"status":200,"detail":"연결 성공 — 사용 가능한 모델 3개를 불러왔습니다.","models":["alpha","mid","zeta"]})");
}

TEST(InvokeVerifyEndpoint, FailedChecksAreAnswersNotRejections) {
  TestGateway gw;
  // A 403 on the model list is still answered on stdout with exit 0, with ok false and the status
  // kept. Here "ko-KR" is not taken as Korean: the detail comes in English.
  gw.models = GatewayReply(403, "{}");
  auto r = run_invoke({"verify_endpoint", R"({"endpoint":")" + gw.origin() + R"(","apiKey":"k","locale":"ko-KR"})"},
                      kNoProxy);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out,
      R"({"ok":false,"status":403,"detail":"Connected to the endpoint, but API key authentication failed.","models":[]})");

  // An endpoint with no scheme or host reaches no server, so status is null and the detail is the
  // general network text.
  r = run_invoke({"verify_endpoint", R"({"endpoint":"/v1/","apiKey":"k","locale":"en"})"}, kNoProxy);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out,
      R"({"ok":false,"status":null,"detail":"The network connection failed. Check internet access, system proxy, VPN, and firewall access for Tessary Tool, then try again.","models":[]})");
}

// A name that cannot resolve, looked up inside a network namespace that has
// only loopback, so the query never leaves the machine.
TEST(InvokeVerifyEndpoint, UnresolvableNameIsTheDnsText) {
  // unshare -n gives the command a network namespace of its own, and `ip link set lo up` brings
  // loopback up inside it. The JSON quotes are escaped once for C++ and once for the shell's
  // double quotes.
  std::string cmd =
      "unshare -n -- sh -c 'ip link set lo up && exec \"" + testing::build_dir() +
      "/tessary-invoke\" verify_endpoint "
      "\"{\\\"endpoint\\\":\\\"http://gateway.invalid\\\",\\\"apiKey\\\":\\\"k\\\",\\\"locale\\\":\\\"en\\\"}\"' "
      "2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int rc = pclose(p);
  // Without the right to make a namespace, the command prints nothing and fails, so the test is
  // skipped instead of failed.
  if (out.empty() && rc != 0) GTEST_SKIP() << "no network namespace here (needs root)";
  EXPECT_EQ(out,
            "{\"ok\":false,\"status\":null,\"detail\":\"The server address could not be resolved (DNS). Check the "
            "endpoint, internet connection, and VPN/DNS settings.\",\"models\":[]}\n");
}

}  // namespace
}  // namespace tessary
