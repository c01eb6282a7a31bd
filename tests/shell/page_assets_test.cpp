/*
 * Checks the page files built into the shell: one document and one hashed script and stylesheet,
 * each stored compressed with its inflated size. It also checks exact path lookup, errors on
 * damaged data, and how a view request is answered only for the app's own address.
 */
#include "shell/page_assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tessary {
namespace {

TEST(PageAssets, TheDocumentAndOneHashedScriptAndStylesheet) {
  int scripts = 0, sheets = 0, documents = 0;
  // A name, a dash, then at least six name characters before .js or .css, as in
  // /assets/index-abc123.js.
  std::regex hashed(R"(/assets/[A-Za-z0-9_-]+-[A-Za-z0-9_-]{6,}\.(js|css))");
  for (const auto& a : page_assets()) {
    if (a.path == "/index.html") {
      ++documents;
      EXPECT_EQ(a.content_type, "text/html");
      continue;
    }
    EXPECT_TRUE(std::regex_match(std::string(a.path), hashed)) << a.path;
    if (a.content_type == "text/javascript") ++scripts;
    if (a.content_type == "text/css") ++sheets;
  }
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(sheets, 1);
  // Three entries in all, so no other file is built in.
  EXPECT_EQ(page_assets().size(), 3u);
}

TEST(PageAssets, EveryAssetInflatesToItsSizeAndTheDocumentNamesTheOthers) {
  const PageAsset* doc = find_page_asset("/index.html");
  ASSERT_NE(doc, nullptr);
  auto html = inflate_page_asset(*doc);
  ASSERT_TRUE(html) << html.error();
  EXPECT_NE(html->find("<title>Tessary 코딩도구 설정</title>"), std::string::npos);
  for (const auto& a : page_assets()) {
    auto body = inflate_page_asset(a);
    ASSERT_TRUE(body) << a.path;
    EXPECT_EQ(body->size(), a.raw_size);
    // size is the stored, compressed length; raw_size is the length after inflating.
    EXPECT_LT(a.size, a.raw_size) << a.path << " is not compressed";
    if (a.path != "/index.html") {
      // The document must name each other asset's path, or the page could not load it.
      EXPECT_NE(html->find(std::string(a.path)), std::string::npos) << a.path;
    }
  }
}

TEST(PageAssets, LookupIsExact) {
  // "/" is the one alias for the document; every other path must match byte for byte, with no case
  // folding, trimming or path resolving.
  EXPECT_EQ(find_page_asset("/"), find_page_asset("/index.html"));
  for (const char* miss :
       {"", "/index.htm", "/INDEX.HTML", "index.html", "/assets/", "/../index.html", "/index.html/", "/favicon.ico"})
    EXPECT_EQ(find_page_asset(miss), nullptr) << miss;
}

TEST(PageAssets, DamagedDataIsAnErrorNotACrash) {
  const PageAsset* doc = find_page_asset("/index.html");
  ASSERT_NE(doc, nullptr);
  PageAsset cut = *doc;
  // Halving size cuts the compressed data short, so inflating must fail instead of reading past
  // the end.
  cut.size /= 2;
  EXPECT_FALSE(inflate_page_asset(cut));
  PageAsset wrong_size = *doc;
  // A raw_size off by one must also fail, so the inflated length is checked exactly.
  wrong_size.raw_size -= 1;
  EXPECT_FALSE(inflate_page_asset(wrong_size));
}

TEST(PageAssets, TheViewGetsAnAssetOnlyFromTheAppsOwnAddress) {
  const std::string document = inflate_page_asset(*find_page_asset("/index.html")).value();
  struct Case {
    const char* uri;
    const char* path;
    int status;
    std::string_view type;
    bool body;
  } cases[] = {
      {"tessary://localhost/", "/", 200, "text/html", true},
      {"tessary://localhost/index.html", "/index.html", 200, "text/html", true},
      {"tessary://localhost/favicon.ico", "/favicon.ico", 404, "text/plain", false},
      {"tessary://elsewhere/", "/", 404, "text/plain", false},
      {"", "/", 404, "text/plain", false},
  };
  for (const auto& c : cases) {
    auto answer = answer_page_request(c.uri, c.path);
    EXPECT_EQ(answer.status, c.status) << c.uri;
    EXPECT_EQ(answer.reason, c.status == 200 ? "OK" : "Not Found") << c.uri;
    EXPECT_EQ(answer.content_type, c.type) << c.uri;
    EXPECT_EQ(answer.body, c.body ? document : "") << c.uri;
  }
}

}  // namespace
}  // namespace tessary
