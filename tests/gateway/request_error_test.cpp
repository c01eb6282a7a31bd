#include "gateway/request_error.hpp"

#include <gtest/gtest.h>

#include "gateway/texts.hpp"
#include "gateway/verify.hpp"

namespace tessary {
namespace {

struct KindCase {
  RequestFailure failure;
  const char* en;
  const char* ko;
};

// The kind alone picks the message: the cause texts, however worded, do not.
const KindCase kKindCases[] = {
    {{RequestErrorKind::timeout, {"invalid peer certificate"}}, kTimeoutEn, kTimeoutKo},
    {{RequestErrorKind::timeout, {}}, kTimeoutEn, kTimeoutKo},
    {{RequestErrorKind::tls, {"error trying to connect", "invalid peer certificate: UnknownIssuer"}}, kTlsEn, kTlsKo},
    {{RequestErrorKind::tls, {"dns error"}}, kTlsEn, kTlsKo},
    {{RequestErrorKind::dns, {"DNS error: failed"}}, kDnsEn, kDnsKo},
    {{RequestErrorKind::dns, {"connection refused"}}, kDnsEn, kDnsKo},
    {{RequestErrorKind::refused, {"Connection Refused (os error 111)"}}, kRefusedEn, kRefusedKo},
    {{RequestErrorKind::network, {"os error 111"}}, kNetworkEn, kNetworkKo},
    {{RequestErrorKind::network, {"bad CERT chain", "could not Resolve host"}}, kNetworkEn, kNetworkKo},
    {{}, kNetworkEn, kNetworkKo},
    {build_failure("invalid URL"), kNetworkEn, kNetworkKo},
    {build_failure("invalid header value"), kNetworkEn, kNetworkKo},
};

TEST(RequestErrorText, EachKindInBothLanguages) {
  for (const auto& c : kKindCases) {
    std::string causes;
    for (const auto& m : c.failure.causes) causes += "[" + m + "]";
    EXPECT_EQ(request_error_text(c.failure, true), c.en) << causes;
    EXPECT_EQ(request_error_text(c.failure, false), c.ko) << causes;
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
