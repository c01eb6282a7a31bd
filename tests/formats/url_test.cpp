/*
 * Tests `parse_http_url` against the web-platform-tests URL vectors and against a hand-written
 * table of endpoint shapes. `load_vectors` reads a JSON vector file and replaces its lone
 * surrogate escapes so the strict reader accepts it. `vectors_without_base` then uses `scheme_of`
 * to keep only cases whose base cannot affect the result. Each vector test counts its cases,
 * prints the totals and requires a minimum count, so a missing or truncated file cannot pass
 * quietly. Failures check both the error text and the `UrlFailure` kind, which separates a URL of
 * another scheme from text that does not parse at all.
 */
#include "formats/url.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/paths.hpp"

namespace tessary {
namespace {

// Checks the stream with EXPECT rather than ASSERT, because gtest's fatal assertions can only be
// used in functions that return void.
nlohmann::json load_vectors(const std::string& name) {
  std::string path = (testing::source_dir() / "tests/formats/data/wpt-url" / name).string();
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The vectors hold lone surrogates, which a page's string turns into U+FFFD
  // before the parser sees it; do the same before the strict JSON reader.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto is_esc = [&](size_t j, const char* range) {
      return j + 6 <= text.size() && text[j] == '\\' && text[j + 1] == 'u' &&
             (text[j + 2] == 'd' || text[j + 2] == 'D') && std::strchr(range, text[j + 3]);
    };
    if (is_esc(i, "89abAB")) {
      if (is_esc(i + 6, "cdefCDEF")) {
        out.append(text, i, 12);
        // This adds 11 and the loop's own increment adds 1, so both 12-character escapes are
        // consumed.
        i += 11;
      } else {
        out += "\\uFFFD";
        // Together with the loop increment this skips the whole 6-character escape.
        i += 5;
      }
    } else if (is_esc(i, "cdefCDEF")) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.push_back(text[i]);
    }
  }
  return nlohmann::json::parse(out);
}

// The scheme a URL text starts with, the way the parser sees it.
std::string scheme_of(const std::string& text) {
  // Tabs, newlines and carriage returns are dropped wherever they appear before matching. For
  // example, " \tHT\nTP:x" becomes " HTTP:x" and gives "http".
  std::string cleaned;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  std::smatch m;
  static const std::regex scheme(R"(^[\x00-\x20]*([A-Za-z][A-Za-z0-9+.\-]*):)");
  // Text with no leading scheme gives "", which matches no scheme that callers ask for.
  if (!std::regex_search(cleaned, m, scheme)) return "";
  std::string s = m[1];
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Both a missing query and an empty one give "", matching the vectors' `search` field.
// `NullAndEmptyQueryAndFragmentStayApart` checks the difference through `href` instead.
std::string search_of(const Url& u) { return u.query && !u.query->empty() ? "?" + *u.query : ""; }
std::string hash_of(const Url& u) { return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : ""; }

// The vectors whose input is of one of `schemes` and whose base is absent or
// of another scheme (so the base is never used).
std::vector<nlohmann::json> vectors_without_base(std::initializer_list<std::string_view> schemes) {
  std::vector<nlohmann::json> out;
  for (const auto& c : load_vectors("urltestdata.json")) {
    if (!c.is_object()) continue;
    std::string scheme = scheme_of(c["input"]);
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) continue;
    // Cases whose base has the same scheme are dropped, because such a base could change how the
    // input resolves. A base of another scheme is kept, since it cannot affect the result.
    if (c.contains("base") && !c["base"].is_null() && scheme_of(c["base"]) == scheme) continue;
    out.push_back(c);
  }
  return out;
}

// The web-platform-tests vectors that need no base URL, for http and https.
TEST(Url, WebPlatformUrlTestData) {
  int ran = 0, missed = 0;
  for (const auto& c : vectors_without_base({"http", "https"})) {
    std::string input = c["input"];
    ++ran;
    auto url = parse_http_url(input);
    // A vector with no "failure" key is expected to parse.
    if (c.value("failure", false)) {
      if (url) {
        ++missed;
        ADD_FAILURE() << "expected failure: " << input << " gave " << url->href();
      } else {
        EXPECT_EQ(url.error(), kUrlInvalid) << input;
      }
      continue;
    }
    if (!url) {
      ++missed;
      ADD_FAILURE() << "expected " << c["href"] << " for " << input << ": " << url.error();
      continue;
    }
    const std::pair<const char*, std::string> got[] = {
        {"href", url->href()},
        {"protocol", url->scheme + ":"},
        {"username", url->username},
        {"password", url->password},
        {"host", url->host_port()},
        {"hostname", url->host},
        {"port", url->port ? std::to_string(*url->port) : ""},
        {"pathname", url->pathname()},
        {"search", search_of(*url)},
        {"hash", hash_of(*url)},
    };
    bool all = true;
    for (const auto& [key, value] : got) {
      // Only the fields that a vector lists are compared; every other field is free.
      if (c.contains(key) && c[key] != value) {
        all = false;
        ADD_FAILURE() << input << ": " << key << " is " << value << ", expected " << c[key];
      }
    }
    // A case counts as missed once, however many of its fields differ.
    missed += !all;
  }
  std::cout << "urltestdata.json: ran " << ran << " http(s) cases, " << missed << " missed\n";
  // The floor stops an empty or shortened vector file from passing with zero misses.
  EXPECT_GT(ran, 250);
  EXPECT_EQ(missed, 0);
}

// A URL of another scheme is told apart from no URL at all only once it
// parses: the vectors' file URLs (their base unused) fail as invalid where
// the vectors fail them and are another scheme everywhere else.
TEST(Url, WebPlatformFileUrlsFailOnlyWhereTheyDoNotParse) {
  int ran = 0, failures = 0;
  for (const auto& c : vectors_without_base({"file"})) {
    std::string input = c["input"];
    ++ran;
    bool failure = c.value("failure", false);
    failures += failure;
    auto url = parse_http_url(input);
    // Every case here must fail, since only http and https are accepted; only the reason is
    // checked against the vector.
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error(), failure ? kUrlInvalid : kUrlNotHttp) << input;
    EXPECT_EQ(url.kind<UrlFailure>(), failure ? UrlFailure::invalid : UrlFailure::not_http) << input;
  }
  EXPECT_GT(ran, 20);
  EXPECT_GT(failures, 3);
}

// Domain to ASCII through UTS 46, as "https://{input}/x" sees it.
TEST(Url, WebPlatformToAscii) {
  auto data = load_vectors("toascii.json");
  int ran = 0, missed = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    ++ran;
    std::string input = c["input"];
    // The input is placed as the host. Checking that the pathname is still "/x" catches an input
    // whose characters would end the host early and spill into the path.
    auto url = parse_http_url("https://" + input + "/x");
    // A null output means the host must be refused.
    if (c["output"].is_null()) {
      if (url) {
        ++missed;
        ADD_FAILURE() << "expected failure: " << input << " gave host " << url->host;
      }
    } else if (!url || url->host != c["output"] || url->pathname() != "/x") {
      ++missed;
      ADD_FAILURE() << input << ": expected " << c["output"] << ", got " << (url ? url->host : url.error());
    }
  }
  std::cout << "toascii.json: ran " << ran << " cases, " << missed << " missed\n";
  EXPECT_GT(ran, 40);
  EXPECT_EQ(missed, 0);
}

// One row of the hand-written table: a successful case leaves `error` empty, and a failing case
// leaves `href` null.
struct UrlCase {
  const char* input;
  const char* href;  // nullptr: the parse fails with `error`
  std::string_view error = {};
};

// Endpoint shapes users type, and telling another scheme from no URL at all.
const UrlCase kUrlCases[] = {
    {" https://Gateway.Example.COM:443/v1/ ", "https://gateway.example.com/v1/"},
    {"HTTPS://HOST:0443/x", "https://host/x"},
    {"http://host:80", "http://host/"},
    {"https://h/v1 ", "https://h/v1"},
    {"https://h/v1 /models", "https://h/v1%20/models"},
    {"https://h /v1", nullptr, kUrlInvalid},
    {"http:\\\\host\\v1", "http://host/v1"},
    {"https:v1/models", "https://v1/models"},
    {"https:/v1", "https://v1/"},
    {"https://", nullptr, kUrlInvalid},
    {"https:", nullptr, kUrlInvalid},
    {"/v1", nullptr, kUrlInvalid},
    {"", nullptr, kUrlInvalid},
    {"example.com/v1/models", nullptr, kUrlInvalid},
    {"http://0x7f.1:8080/a/./b/../c", "http://127.0.0.1:8080/a/c"},
    {"http://1.2.3.4.5/", nullptr, kUrlInvalid},
    {"http://foo.09/", nullptr, kUrlInvalid},
    {"http://[0:0::1]:9/", "http://[::1]:9/"},
    {"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
    {"http://[::1/", nullptr, kUrlInvalid},
    {"https://bücher.example/ä?ä=1#ä", "https://xn--bcher-kva.example/%C3%A4?%C3%A4=1#%C3%A4"},
    {"https://u:p@h/", "https://u:p@h/"},
    {"https://h/%2e%2E/a/%2e/b", "https://h/a/b"},
    {"https://h?x=1/v1/models", "https://h/?x=1/v1/models"},
    {"https://h/p?'x'#f", "https://h/p?%27x%27#f"},
    {"https://h:65536/", nullptr, kUrlInvalid},
    {"https://h:1a/", nullptr, kUrlInvalid},
    {"https://a%2Fb/", nullptr, kUrlInvalid},
    {"ftp://host/x", nullptr, kUrlNotHttp},
    {"ws://host/x", nullptr, kUrlNotHttp},
    {"file:///etc/passwd", nullptr, kUrlNotHttp},
    // Another scheme only once the URL parses: a file URL fails in its host.
    {"file://[x", nullptr, kUrlInvalid},
    {"file://[::1]:80/", nullptr, kUrlInvalid},
    {"file://h:1/", nullptr, kUrlInvalid},
    {"file:\\\\a%2Fb\\x", nullptr, kUrlInvalid},
    {"file://host/share", nullptr, kUrlNotHttp},
    {"file://[::1]/x", nullptr, kUrlNotHttp},
    {"file://C:/x", nullptr, kUrlNotHttp},
    {"file:/[x", nullptr, kUrlNotHttp},
    {"file:[x", nullptr, kUrlNotHttp},
    {"localhost:8080/v1", nullptr, kUrlNotHttp},
    {"mailto:someone@example.com", nullptr, kUrlNotHttp},
    {"foo://h:99999/", nullptr, kUrlInvalid},
    {"foo://[::1/", nullptr, kUrlInvalid},
    {"ftp://h:x/", nullptr, kUrlInvalid},
    {"1http://h/", nullptr, kUrlInvalid},
};

TEST(Url, EndpointShapesAndSchemes) {
  for (const auto& c : kUrlCases) {
    auto url = parse_http_url(c.input);
    if (c.href) {
      ASSERT_TRUE(url) << c.input << ": " << url.error();
      EXPECT_EQ(url->href(), c.href) << c.input;
    } else {
      ASSERT_FALSE(url) << c.input << " gave " << url->href();
      EXPECT_EQ(url.error(), c.error) << c.input;
      // The failure kind follows the error text: kUrlNotHttp maps to not_http, and every other
      // error maps to invalid.
      EXPECT_EQ(url.kind<UrlFailure>(), c.error == kUrlNotHttp ? UrlFailure::not_http : UrlFailure::invalid) << c.input;
    }
  }
}

TEST(Url, NullAndEmptyQueryAndFragmentStayApart) {
  auto none = parse_http_url("https://h/mcp");
  auto empty = parse_http_url("https://h/mcp?#");
  ASSERT_TRUE(none && empty);
  // Without "?" or "#", the query and fragment are unset optionals rather than empty strings.
  EXPECT_FALSE(none->query.has_value());
  EXPECT_FALSE(none->fragment.has_value());
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
  EXPECT_EQ(empty->href(), "https://h/mcp?#");
  // The request URL keeps the empty query's "?" but drops the fragment together with its "#".
  EXPECT_EQ(empty->request_url(), "https://h/mcp?");

  auto user = parse_http_url("https://:secret@h/");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->username, "");
  EXPECT_EQ(user->password, "secret");
  // A path of just "/" gives exactly one empty segment.
  EXPECT_EQ(user->path, std::vector<std::string>{""});
}

}  // namespace
}  // namespace tessary
