/*
 * Runs verify_gateway against a local TestGateway. Each check first asks for the model list and
 * then for the model information. A table of outcome rows drives two tests: one with full records
 * and one with names only. Each row checks the failure kind, the reported status, both language
 * texts and the model ids. The other tests cover the headers sent, key and URL checks, refused and
 * timed-out connections, redirects, proxies from the environment, TLS roots, a LiteLLM sample and
 * the default limits. GatewayTest clears the proxy and certificate variables before each test, so
 * a variable one test sets cannot leak into the next.
 */
#include "gateway/verify.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "gateway/model_info.hpp"
#include "gateway/texts.hpp"
#include "support/litellm.hpp"
#include "support/temp_dir.hpp"
#include "support/test_gateway.hpp"

namespace tessary {
namespace {

using testing::GatewayReply;
using testing::RecordedRequest;
using testing::TestCertificate;
using testing::TestGateway;
using Delivery = GatewayReply::Delivery;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Short limits, so the time-out cases end in a second or two (with room for a busy machine).
HttpLimits quick_limits() {
  HttpLimits l;
  l.connect_timeout = std::chrono::milliseconds(1000);
  l.total_timeout = std::chrono::milliseconds(1500);
  // The list limit sits below the 9000-byte "big" list, so that list fails. The information limit
  // sits between the 12000 and 17000 byte information bodies, so one passes and the other fails.
  l.max_body = 8192;
  l.max_model_info_body = 16384;
  return l;
}

// Nothing of the machine's proxy or certificate settings reaches the tests
// unless a test sets it.
class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both lowercase and uppercase proxy names are cleared, since libcurl reads either. Later
    // tests set http_proxy, no_proxy, SSL_CERT_FILE and SSL_CERT_DIR and rely on this reset.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"})
      unsetenv(v);
  }
};

const char* const kOkModels =
    R"({"object":"list","data":[{"id":" gpt-b\u00a0","object":"model"},{"id":"gpt-a"},{"id":"gpt-a"},)"
    R"({"id":5},{"id":"gpt-c"},"gpt-x",{"id":"\u3000"},{"id":"\u200bgpt-z"}]})";
// gpt-x has a chat record here but is only a bare string in the list. It is still missing from the
// results, so a chat record alone does not add a model.
const char* const kOkInfo =
    R"({"data":[{"model_name":"gpt-a","model_info":{"mode":"chat","id":"uuid-1"}},)"
    R"({"model_name":"gpt-b","model_info":{"mode":"chat"}},{"model_name":"gpt-c","model_info":{"mode":"chat"}},)"
    R"({"model_name":"gpt-x","model_info":{"mode":"chat"}}]})";

// One scenario: the replies served for the list and information requests, and what verify_gateway
// must report for them.
struct OutcomeRow {
  const char* name;
  GatewayReply models;
  GatewayReply info;
  // Empty when the check must pass.
  std::optional<VerifyFailure> failure;
  // -1 stands for a result with no status. Every info_unreadable row expects this.
  int status;  // -1: null
  const char* en;
  const char* ko;
  // Also the ids expected, in order, in model_infos.
  std::vector<std::string> ids;
};

const char* const kAuthEn = "Connected to the endpoint, but API key authentication failed.";
const char* const kAuthKo = "엔드포인트에 연결했지만 API 키 인증에 실패했습니다.";
const char* const kListEn = "Could not read the model list response.";
const char* const kListKo = "모델 목록 응답을 읽지 못했습니다.";
const char* const kAccessEn = "Could not confirm chat model types. Check access to /v1/model/info.";
const char* const kAccessKo =
    "모델 상세 정보를 조회하지 못해 chat 타입을 확인할 수 없습니다. /v1/model/info 접근 권한을 확인하세요.";
const char* const kInvalidEn = "Invalid model/info response.";
const char* const kInvalidKo = "모델 상세 정보 응답이 올바르지 않습니다.";
const char* const kNoChatEn = "No chat models are available for this API key.";
const char* const kNoChatKo = "이 API 키로 사용할 수 있는 chat 타입 모델이 없습니다.";

using F = VerifyFailure;
constexpr std::optional<VerifyFailure> kPassed;

const GatewayReply kInfoOk{200, kOkInfo};
const GatewayReply kModelsOk{200, kOkModels};

// The rows show these rules. The reported status is the list's, even when the information reply is
// 203. A 401 is refused before its body is read, even if that body stalls. A duplicate key keeps
// its last value. One out-of-range number makes the whole body unreadable, even outside any
// record. info_refused carries the information status, info_unreadable carries none, and
// no_chat_models carries 200.
std::vector<OutcomeRow> outcome_rows() {
  // Repeated {"id":"m"} entries push this list past 9000 bytes, over the 8192-byte list limit.
  std::string big = R"({"data":[)";
  while (big.size() < 9000) big += R"({"id":"m"},)";
  big += R"({"id":"m"}]})";
  // Model information past the list's limit, and past its own.
  auto info_of = [](size_t size) {
    // One chat record for gpt-a, padded with "other" records until the text reaches the given
    // size. Only gpt-a is in the list, so a readable body yields one model.
    std::string info = R"({"data":[{"model_name":"gpt-a","model_info":{"mode":"chat"}})";
    while (info.size() < size) info += R"(,{"model_name":"other","model_info":{"mode":"chat"}})";
    return info + "]}";
  };
  // clang-format off
  return {
      {"success", kModelsOk, kInfoOk, kPassed, 200, "Connected — loaded 3 available models.",
       "연결 성공 — 사용 가능한 모델 3개를 불러왔습니다.", {"gpt-a", "gpt-b", "gpt-c"}},
      {"success with 203 info keeps the list status", {201, kOkModels}, {203, kOkInfo}, kPassed, 201,
       "Connected — loaded 3 available models.", "연결 성공 — 사용 가능한 모델 3개를 불러왔습니다.",
       {"gpt-a", "gpt-b", "gpt-c"}},
      {"list 401", {401, "{}"}, kInfoOk, F::key_refused, 401, kAuthEn, kAuthKo, {}},
      {"list 403", {403, "{}"}, kInfoOk, F::key_refused, 403, kAuthEn, kAuthKo, {}},
      {"list 401 whose body stalls", {401, "{}", {}, Delivery::stall_after_headers}, kInfoOk, F::key_refused, 401, kAuthEn,
       kAuthKo, {}},
      {"list 404", {404, "{}"}, kInfoOk, F::list_status, 404, "The endpoint returned 404 Not Found.",
       "엔드포인트가 404 Not Found 응답을 반환했습니다.", {}},
      {"list 599", {599, "{}"}, kInfoOk, F::list_status, 599, "The endpoint returned 599 <unknown status code>.",
       "엔드포인트가 599 <unknown status code> 응답을 반환했습니다.", {}},
      {"list 302 without Location", {302, ""}, kInfoOk, F::list_status, 302, "The endpoint returned 302 Found.",
       "엔드포인트가 302 Found 응답을 반환했습니다.", {}},
      {"list HTML page", {200, "<html>hi</html>"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list root array", {200, R"([{"id":"gpt-a"}])"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list data null", {200, R"({"data":null})"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list data object", {200, R"({"data":{"id":"gpt-a"}})"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list without data", {200, R"({"models":[]})"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list number out of range", {200, R"({"data":[],"n":1e400})"}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list data twice, the last an array", {200, R"({"data":[{"id":"gpt-b"}],"data":[{"id":"gpt-a","id":"gpt-c"}]})"},
       kInfoOk, kPassed, 200, "Connected — loaded 1 available models.", "연결 성공 — 사용 가능한 모델 1개를 불러왔습니다.",
       {"gpt-c"}},
      {"list data twice, the last no array", {200, R"({"data":[{"id":"gpt-a"}],"data":null})"}, kInfoOk, F::list_unreadable, 200,
       kListEn, kListKo, {}},
      {"list id twice, the last no text", {200, R"({"data":[{"id":"gpt-a","id":1},{"id":"gpt-b"}]})"}, kInfoOk, kPassed,
       200, "Connected — loaded 1 available models.", "연결 성공 — 사용 가능한 모델 1개를 불러왔습니다.", {"gpt-b"}},
      {"list 204 empty", {204, ""}, kInfoOk, F::list_unreadable, 204, kListEn, kListKo, {}},
      {"list body stalls", {200, kOkModels, {}, Delivery::stall_after_headers}, kInfoOk, F::list_unreadable, 200, kListEn,
       kListKo, {}},
      {"list body short", {200, kOkModels, {}, Delivery::short_body}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"list body over the limit", {200, big}, kInfoOk, F::list_unreadable, 200, kListEn, kListKo, {}},
      {"empty list still asks for info", {200, R"({"data":[]})"}, kInfoOk, F::no_chat_models, 200, kNoChatEn, kNoChatKo, {}},
      {"info 401", kModelsOk, {401, "{}"}, F::info_refused, 401, kAccessEn, kAccessKo, {}},
      {"info 500", kModelsOk, {500, "{}"}, F::info_refused, 500, kAccessEn, kAccessKo, {}},
      {"info data object", kModelsOk, {200, R"({"data":{}})"}, F::info_unreadable, -1, kInvalidEn, kInvalidKo, {}},
      {"info not JSON", kModelsOk, {200, "{"}, F::info_unreadable, -1, kInvalidEn, kInvalidKo, {}},
      {"info not JSON in a part no record reads", kModelsOk,
       {200, R"({"data":[{"model_name":"gpt-a","model_info":{"mode":"chat"},"litellm_params":{"rpm":1e400}}]})"},
       F::info_unreadable, -1, kInvalidEn, kInvalidKo, {}},
      {"info body stalls", kModelsOk, {200, kOkInfo, {}, Delivery::stall_after_headers}, F::info_unreadable, -1, kInvalidEn,
       kInvalidKo, {}},
      {"info body short", kModelsOk, {200, kOkInfo, {}, Delivery::short_body}, F::info_unreadable, -1, kInvalidEn, kInvalidKo,
       {}},
      {"info body past the list's limit", kModelsOk, {200, info_of(12000)}, kPassed, 200,
       "Connected — loaded 1 available models.", "연결 성공 — 사용 가능한 모델 1개를 불러왔습니다.", {"gpt-a"}},
      {"info body over its limit", kModelsOk, {200, info_of(17000)}, F::info_unreadable, -1, kInvalidEn, kInvalidKo, {}},
      {"info without chat models", kModelsOk, {200, R"({"data":[{"model_name":"gpt-a","mode":"embedding"}]})"},
       F::no_chat_models, 200, kNoChatEn, kNoChatKo, {}},
  };
  // clang-format on
}

// Each row gets a fresh gateway, so no request or reply carries over between rows.
TEST_F(GatewayTest, EveryOutcomeRowWithItsKindStatusAndTexts) {
  for (const auto& row : outcome_rows()) {
    TestGateway gw;
    gw.models = row.models;
    gw.info = row.info;
    auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
    EXPECT_EQ(r.failure, row.failure) << row.name;
    // ok() must agree with the failure being empty.
    EXPECT_EQ(r.ok(), !row.failure) << row.name;
    EXPECT_EQ(r.status ? int(*r.status) : -1, row.status) << row.name;
    EXPECT_EQ(verify_text(r, true), row.en) << row.name;
    EXPECT_EQ(verify_text(r, false), row.ko) << row.name;
    EXPECT_EQ(r.models, row.ids) << row.name;
    ASSERT_EQ(r.model_infos.size(), row.ids.size()) << row.name;
    // model_infos runs parallel to models: same ids, same order.
    for (size_t i = 0; i < row.ids.size(); ++i) EXPECT_EQ(r.model_infos[i].id, row.ids[i]) << row.name;
  }
}

// The Host header contains the gateway's random port, so it is checked on its own. The remaining
// headers are compared as an exact ordered list.
Headers without_host(const RecordedRequest& r) {
  Headers out;
  for (const auto& h : r.headers)
    if (h.first != "Host") out.push_back(h);
  return out;
}

// Asked for the names only, every outcome is the same, without records.
TEST_F(GatewayTest, EveryOutcomeRowAlikeWithNamesOnly) {
  // Names-only mode still makes the information request. That is why information failures show up
  // here with the same kind, status and text.
  for (const auto& row : outcome_rows()) {
    TestGateway gw;
    gw.models = row.models;
    gw.info = row.info;
    auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits(), ModelDetail::names);
    EXPECT_EQ(r.failure, row.failure) << row.name;
    EXPECT_EQ(r.status ? int(*r.status) : -1, row.status) << row.name;
    EXPECT_EQ(verify_text(r, true), row.en) << row.name;
    EXPECT_EQ(r.models, row.ids) << row.name;
    // Only the records are left out; the ids match the full mode.
    EXPECT_TRUE(r.model_infos.empty()) << row.name;
  }
}

// A non-ASCII key and a base with a path prefix and extra trailing slashes.
TEST_F(GatewayTest, SendsExactlyItsHeadersAndQueryUnderAnyPrefix) {
  TestGateway gw;
  gw.models = kModelsOk;
  gw.info = kInfoOk;
  std::string key = "sk-ключ-1";
  auto r = verify_gateway(gw.origin() + "/team/a/v1///", key, quick_limits());
  ASSERT_TRUE(r.ok()) << verify_text(r, true);
  auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  // Trailing slashes are dropped, but the prefix and "v1" stay in the request path.
  EXPECT_EQ(reqs[0].target, "/team/a/v1/models");
  EXPECT_EQ(reqs[0].header("Host"), "127.0.0.1:" + std::to_string(gw.port()));
  // An exact list, so no other headers may be sent. The list request authenticates with a Bearer
  // token.
  EXPECT_EQ(without_host(reqs[0]), (Headers{{"Accept", "*/*"}, {"Authorization", "Bearer " + key}}));
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/team/a/v1/model/info?include_team_models=false&healthy_only=false");
  // The information request uses different header names, and the key travels raw in
  // x-litellm-api-key. The query fixes both include_team_models and healthy_only to false.
  EXPECT_EQ(without_host(reqs[1]), (Headers{{"accept", "application/json"}, {"x-litellm-api-key", key}}));
}

// An empty key is still sent. Authorization is present, and x-litellm-api-key is present with an
// empty value.
TEST_F(GatewayTest, AnEmptyKeyStillSendsBothHeaders) {
  TestGateway gw;
  gw.models = kModelsOk;
  gw.info = kInfoOk;
  auto r = verify_gateway(gw.origin() + "/v1", "", quick_limits());
  ASSERT_TRUE(r.ok()) << verify_text(r, true);
  auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[0].header("Authorization").has_value());
  EXPECT_EQ(reqs[1].header("x-litellm-api-key"), "");
}

TEST_F(GatewayTest, KeyWithControlCharacterIsRefusedBeforeAnyRequest) {
  // CR/LF, another C0 control byte and DEL are all rejected before any connection. The result has
  // no status and gives the generic network text.
  for (const char* key : {"k\r\nX-Injected: yes", "k\n", "k\x01", "k\x7f"}) {
    TestGateway gw;
    auto r = verify_gateway(gw.origin() + "/v1", key, quick_limits());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.status.has_value());
    EXPECT_EQ(verify_text(r, true), kNetworkEn);
    EXPECT_TRUE(gw.requests().empty());
  }
}

TEST_F(GatewayTest, BasesThatAreNoHttpUrlGiveTheNetworkText) {
  // No scheme, a non-HTTP scheme, a host:port without scheme, and a space in the host.
  for (const char* base : {"/v1", "ftp://127.0.0.1/v1", "127.0.0.1:1/v1", "http://exa mple/v1"}) {
    auto r = verify_gateway(base, "k", quick_limits());
    EXPECT_FALSE(r.ok()) << base;
    EXPECT_FALSE(r.status.has_value()) << base;
    EXPECT_EQ(verify_text(r, true), kNetworkEn) << base;
  }
}

// A port nothing listens on: bound, then closed.
int closed_port() {
  // bind_loopback returns the socket and sets port. Closing the socket without listening leaves
  // the port with no listener, so a connect is refused.
  int port;
  close(testing::bind_loopback(port));
  return port;
}

TEST_F(GatewayTest, RefusedPort) {
  auto r = verify_gateway("http://127.0.0.1:" + std::to_string(closed_port()) + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kRefusedEn);
  EXPECT_FALSE(r.status.has_value());
}

// A listening socket whose backlog is full and that never accepts: the
// connection attempt hangs until the connect time-out.
TEST_F(GatewayTest, ConnectTimeOut) {
  int port;
  int fd = testing::bind_loopback(port);
  // With a backlog of zero, the three non-blocking connects below fill the queue. The gateway's
  // own attempt is then never completed.
  listen(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(c);
  }
  HttpLimits limits = quick_limits();
  limits.total_timeout = std::chrono::seconds(20);  // the connect time-out must be what ends it
  auto start = std::chrono::steady_clock::now();
  auto r = verify_gateway("http://127.0.0.1:" + std::to_string(port) + "/v1", "k", limits);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(verify_text(r, true), kTimeoutEn);
  EXPECT_FALSE(r.status.has_value());
  // The connect limit is 1000 ms, so the check must end well before 5 s. Ending only at the 20 s
  // total limit would fail this.
  EXPECT_LT(took, std::chrono::seconds(5));
  for (int c : fillers) close(c);
  close(fd);
}

TEST_F(GatewayTest, NoAnswerWithinTheWholeRequestTimeOut) {
  TestGateway gw;
  // The fifth field delays the reply by 3000 ms, past the 1500 ms total limit. The second gateway
  // applies the same delay to the information request.
  gw.models = {200, kOkModels, {}, Delivery::whole, 3000};
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kTimeoutEn);
  EXPECT_FALSE(r.status.has_value());

  TestGateway gw2;
  gw2.models = kModelsOk;
  gw2.info = {200, kOkInfo, {}, Delivery::whole, 3000};
  r = verify_gateway(gw2.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kTimeoutEn);
  EXPECT_FALSE(r.status.has_value());
}

TEST_F(GatewayTest, RedirectLoopEndsAsNetworkFailure) {
  TestGateway gw;
  // Every request is redirected to the same path, so the loop never ends on its own.
  gw.handler = [](const RecordedRequest&) { return GatewayReply{302, "", {{"Location", "/v1/models"}}}; };
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kNetworkEn);
  EXPECT_FALSE(r.status.has_value());
  // quick_limits leaves max_redirects at its default of 10. That gives one request plus ten
  // followed redirects before the network failure.
  EXPECT_EQ(gw.requests().size(), 11u);  // the request and ten redirects followed
}

TEST_F(GatewayTest, RedirectToAClosedPortIsNoAnswer) {
  TestGateway gw;
  std::string target = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1/models";
  gw.handler = [&](const RecordedRequest&) { return GatewayReply{301, "", {{"Location", target}}}; };
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  // A redirect target that refuses gives the refusal text, not the 301 status.
  EXPECT_EQ(verify_text(r, true), kRefusedEn);
  EXPECT_FALSE(r.status.has_value());
}

TEST_F(GatewayTest, SameOriginRedirectsKeepTheKey) {
  TestGateway gw;
  gw.models = kModelsOk;
  gw.info = kInfoOk;
  // Returning nullopt falls back to the gateway's models and info replies.
  gw.handler = [](const RecordedRequest& req) -> std::optional<GatewayReply> {
    if (req.path() == "/old/v1/models") return GatewayReply{308, "", {{"Location", "/v1/models"}}};
    if (req.path() == "/old/v1/model/info") return GatewayReply{307, "", {{"Location", "/v1/model/info?x=1"}}};
    return std::nullopt;
  };
  auto r = verify_gateway(gw.origin() + "/old/v1", "k", quick_limits());
  ASSERT_TRUE(r.ok()) << verify_text(r, true);
  auto reqs = gw.requests();
  // The four requests in order: old list path, redirected list path, old information path,
  // redirected information path.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer k");
  // The Location's query replaces the original include_team_models query.
  EXPECT_EQ(reqs[3].target, "/v1/model/info?x=1");
  EXPECT_EQ(reqs[3].header("x-litellm-api-key"), "k");
}

// The key never reaches another origin: the model list follows without it,
// the model information does not follow at all.
TEST_F(GatewayTest, CrossHostRedirectDropsTheKey) {
  TestGateway other;
  other.models = {401, "{}"};
  TestGateway gw;
  gw.handler = [&](const RecordedRequest&) {
    // "localhost" names the same loopback server under another host. That makes it a different
    // origin.
    return GatewayReply{302, "", {{"Location", other.origin("localhost") + "/v1/models"}}};
  };
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kAuthEn);
  // The list follows the redirect without the key and meets a 401. The result is key_refused with
  // that status.
  EXPECT_EQ(r.status, 401);
  auto seen = other.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].header("Authorization").has_value());
  EXPECT_FALSE(seen[0].header("x-litellm-api-key").has_value());

  TestGateway other2;
  TestGateway gw2;
  gw2.models = kModelsOk;
  gw2.handler = [&](const RecordedRequest& req) -> std::optional<GatewayReply> {
    if (req.path() != "/v1/model/info") return std::nullopt;
    return GatewayReply{302, "", {{"Location", other2.origin("localhost") + "/v1/model/info"}}};
  };
  r = verify_gateway(gw2.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kAccessEn);
  // The information redirect is not followed. Its 302 becomes the status behind the access text,
  // and other2 never sees a request.
  EXPECT_EQ(r.status, 302);
  EXPECT_TRUE(other2.requests().empty());
}

// Proxies come from the environment, as libcurl reads them: the request for
// a name that does not resolve goes to the proxy, and a refusing proxy gives
// the refusal text.
TEST_F(GatewayTest, ProxyFromTheEnvironment) {
  TestGateway proxy;
  proxy.models = kModelsOk;
  proxy.info = kInfoOk;
  // The proxy is itself a TestGateway answering both requests. The ".invalid" host never resolves,
  // so success proves the proxy was used.
  setenv("http_proxy", proxy.origin().c_str(), 1);
  auto r = verify_gateway("http://gateway.invalid/v1", "k", quick_limits());
  EXPECT_TRUE(r.ok()) << verify_text(r, true);
  auto reqs = proxy.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // A proxy receives the full URL as the request target.
  EXPECT_EQ(reqs[0].target, "http://gateway.invalid/v1/models");

  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(closed_port())).c_str(), 1);
  r = verify_gateway("http://gateway.invalid/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kRefusedEn);

  TestGateway direct;
  direct.models = kModelsOk;
  direct.info = kInfoOk;
  setenv("no_proxy", "127.0.0.1", 1);
  r = verify_gateway(direct.origin() + "/v1", "k", quick_limits());
  EXPECT_TRUE(r.ok()) << verify_text(r, true);
}

class TlsGatewayTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    // A fresh certificate in this test's temporary directory. The ASSERT stops the test if openssl
    // could not make one.
    cert_ = TestCertificate::make(dir_.path());
    ASSERT_FALSE(cert_.cert.empty()) << "openssl could not make a certificate";
  }
  testing::TempDir dir_;
  TestCertificate cert_;
};

// SetUp cleared the certificate variables, so the self-signed certificate is checked against the
// default roots. It fails as a TLS error with no status.
TEST_F(TlsGatewayTest, SelfSignedServerFailsAsTls) {
  TestGateway gw(&cert_);
  gw.models = kModelsOk;
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kTlsEn);
  EXPECT_FALSE(r.status.has_value());
}

TEST_F(TlsGatewayTest, PlainHttpToTlsPortIsNetworkAndTlsToPlainPortIsTls) {
  TestGateway tls(&cert_);
  // Plain HTTP to a TLS port only has to fail without a status; its text is not fixed.
  auto r = verify_gateway("http://127.0.0.1:" + std::to_string(tls.port()) + "/v1", "k", quick_limits());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.status.has_value());
  TestGateway plain;
  r = verify_gateway("https://127.0.0.1:" + std::to_string(plain.port()) + "/v1", "k", quick_limits());
  EXPECT_EQ(verify_text(r, true), kTlsEn);
}

TEST_F(TlsGatewayTest, CertificateVariablesReplaceTheSystemRoots) {
  TestGateway gw(&cert_);
  gw.models = kModelsOk;
  gw.info = kInfoOk;
  // Naming the test certificate as the root file makes the same server pass.
  setenv("SSL_CERT_FILE", cert_.cert.c_str(), 1);
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_TRUE(r.ok()) << verify_text(r, true);
  EXPECT_EQ(r.models, (std::vector<std::string>{"gpt-a", "gpt-b", "gpt-c"}));

  // A directory of trusted certificates, in OpenSSL's hashed form.
  unsetenv("SSL_CERT_FILE");
  std::filesystem::create_directories(dir_ / "roots");
  std::string rehash = "openssl rehash '" + (dir_ / "roots").string() + "' 2>/dev/null";
  std::filesystem::copy_file(cert_.cert, dir_.path() / "roots" / "test.pem");
  // openssl rehash adds the hash-named links the directory form needs. The copy must come before
  // it.
  ASSERT_EQ(std::system(rehash.c_str()), 0);
  setenv("SSL_CERT_DIR", (dir_ / "roots").c_str(), 1);
  r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  EXPECT_TRUE(r.ok()) << verify_text(r, true);
}

TEST_F(TlsGatewayTest, HttpsNeverFollowsToHttp) {
  TestGateway plain;
  plain.models = kModelsOk;
  TestGateway gw(&cert_);
  gw.handler = [&](const RecordedRequest&) {
    return GatewayReply{302, "", {{"Location", plain.origin() + "/v1/models"}}};
  };
  // The certificate is trusted, so the TLS handshake itself succeeds. Only the downgrade redirect
  // is refused.
  setenv("SSL_CERT_FILE", cert_.cert.c_str(), 1);
  auto r = verify_gateway(gw.origin() + "/v1", "k", quick_limits());
  // The 302 is reported as a list status, and the plain server is never contacted.
  EXPECT_EQ(verify_text(r, true), "The endpoint returned 302 Found.");
  EXPECT_EQ(r.status, 302);
  EXPECT_TRUE(plain.requests().empty());
}

// A real LiteLLM proxy's answers: its chat and Responses models, not its
// embedding model nor the deployment it could not map.
TEST_F(GatewayTest, ALiteLlmProxysAnswers) {
  TestGateway gw;
  testing::serve_litellm(gw);
  // Default limits apply, since no third argument is given.
  auto r = verify_gateway(gw.origin() + "/v1", "k");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(verify_text(r, true), "Connected — loaded 12 available models.");
  // The expected names are in byte order; "-" sorts before ".", so "gpt-5-pro" comes before
  // "gpt-5.3-codex".
  EXPECT_EQ(r.models, (std::vector<std::string>{"claude-opus-4-5", "codestral", "deepseek/deepseek-reasoner",
                                                "gemini-2.5-flash-lite", "gpt-4.1-mini", "gpt-5-codex", "gpt-5-pro",
                                                "gpt-5.3-codex", "openrouter/deepseek/deepseek-chat",
                                                "qwen-coder-local", "xai/grok-3-mini", "xai/grok-4-fast-reasoning"}));
  // {} is a default HttpLimits. Names-only mode must find the same ids.
  EXPECT_EQ(verify_gateway(gw.origin() + "/v1", "k", {}, ModelDetail::names).models, r.models);
}

TEST_F(GatewayTest, RealTimeOutsAreTheDefaults) {
  HttpLimits defaults;
  // The real defaults are 10 s to connect and 30 s in all. Bodies are capped at 32 MiB for the
  // list and 1 GiB for the model information, with 10 redirects.
  EXPECT_EQ(defaults.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(defaults.total_timeout, std::chrono::seconds(30));
  EXPECT_EQ(defaults.max_body, size_t{32} << 20);
  EXPECT_EQ(defaults.max_model_info_body, size_t{1} << 30);
  EXPECT_EQ(defaults.max_redirects, 10u);
  // With the real limits, a quick gateway answers as usual.
  TestGateway gw;
  gw.models = kModelsOk;
  gw.info = kInfoOk;
  EXPECT_TRUE(verify_gateway(gw.origin() + "/v1", "k").ok());
}

}  // namespace
}  // namespace tessary
