#include "gateway/request_error.hpp"

#include <gtest/gtest.h>

#include "gateway/texts.hpp"
#include "gateway/verify.hpp"

namespace tessary {
namespace {

struct ClassifyCase {
  RequestFailure failure;
  const char* en;
  const char* ko;
};

// Time-out first, then certificate/TLS words, then name lookup, then refusal.
const ClassifyCase kClassifyCases[] = {
    {{true, {"invalid peer certificate"}}, kTimeoutEn, kTimeoutKo},
    {{true, {}}, kTimeoutEn, kTimeoutKo},
    {{false, {"error trying to connect", "invalid peer certificate: UnknownIssuer"}}, kTlsEn, kTlsKo},
    {{false, {"received fatal alert from the TLS layer"}}, kTlsEn, kTlsKo},
    {{false, {"bad CERT chain", "dns error"}}, kTlsEn, kTlsKo},
    {{false, {"DNS error: failed"}}, kDnsEn, kDnsKo},
    {{false, {"could not Resolve host"}}, kDnsEn, kDnsKo},
    {{false, {"failed to lookup address"}}, kDnsEn, kDnsKo},
    {{false, {"connection refused", "dns step"}}, kDnsEn, kDnsKo},
    {{false, {"Connection Refused (os error 111)"}}, kRefusedEn, kRefusedKo},
    {{false, {"os error 111"}}, kNetworkEn, kNetworkKo},
    {{false, {}}, kNetworkEn, kNetworkKo},
    {build_failure("invalid URL"), kNetworkEn, kNetworkKo},
    {build_failure("invalid header value"), kNetworkEn, kNetworkKo},
    // The texts are joined with a space after each, never glued together.
    {{false, {"ce", "rt"}}, kNetworkEn, kNetworkKo},
};

TEST(ClassifyRequestError, KindsInOrderInBothLanguages) {
  for (const auto& c : kClassifyCases) {
    std::string causes;
    for (const auto& m : c.failure.causes) causes += "[" + m + "]";
    EXPECT_EQ(classify_request_error(c.failure, true), c.en) << causes;
    EXPECT_EQ(classify_request_error(c.failure, false), c.ko) << causes;
  }
}

TEST(NormalizeEndpoint, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://gw.example/v1/", "https://gw.example"},
      {"https://gw.example/v1", "https://gw.example"},
      {"https://gw.example/v1/v1", "https://gw.example/v1"},
      {"https://gw.example/v1/v1/", "https://gw.example/v1"},
      {"https://gw.example/V1", "https://gw.example/V1"},
      {"https://gw.example//v1//", "https://gw.example"},
      {"/v1", ""},
      {"///", ""},
      {"", ""},
      {"https://gw.example/v1 ", "https://gw.example/v1 "},
      {"https://gw.example/ ", "https://gw.example/ "},
      {" https://gw.example/", " https://gw.example"},
      {"https://gw.examplev1", "https://gw.examplev1"},
      {"https://gw.example/api/v1", "https://gw.example/api"},
      {"https://게이트웨이.example/v1/", "https://게이트웨이.example"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_endpoint(in), out) << in;
}

TEST(StatusWithReason, StandardPhrasesOnly) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(413), "413 Payload Too Large");
  EXPECT_EQ(status_with_reason(203), "203 Non Authoritative Information");
  EXPECT_EQ(status_with_reason(418), "418 I'm a teapot");
  EXPECT_EQ(status_with_reason(520), "520 <unknown status code>");
  EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace tessary
