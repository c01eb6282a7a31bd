/*
 * Tests the gateway's user-facing helpers. They check request_error_text in English and Korean for
 * each error kind. They check how normalize_endpoint trims an endpoint URL. They check that
 * status_with_reason writes a code with its reason phrase.
 */
#include "gateway/request_error.hpp"

#include <gtest/gtest.h>

#include "gateway/texts.hpp"
#include "gateway/verify.hpp"

namespace tessary {
namespace {

struct KindCase {
  RequestErrorKind kind;
  const char* en;
  const char* ko;
};

const KindCase kKindCases[] = {
    {RequestErrorKind::timeout, kTimeoutEn, kTimeoutKo},
    {RequestErrorKind::tls, kTlsEn, kTlsKo},
    {RequestErrorKind::dns, kDnsEn, kDnsKo},
    {RequestErrorKind::refused, kRefusedEn, kRefusedKo},
    {RequestErrorKind::network, kNetworkEn, kNetworkKo},
};

// The flag picks the language: true gives the English text, false the Korean one. Both checks tag
// a failure with the English text so the row can be found.
TEST(RequestErrorText, EachKindInBothLanguages) {
  for (const auto& c : kKindCases) {
    EXPECT_EQ(request_error_text(c.kind, true), c.en) << c.en;
    EXPECT_EQ(request_error_text(c.kind, false), c.ko) << c.en;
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

// 520 and 599 get the placeholder phrase, not a guessed one.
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
