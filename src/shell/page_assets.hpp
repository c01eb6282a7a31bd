// The built page carried inside the program: index.html, its script and its
// stylesheet, each Brotli-compressed at build time and served from memory.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

struct PageAsset {
  std::string_view path;  // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view content_type;
  const unsigned char* data;  // Brotli-compressed
  size_t size;
  size_t raw_size;
};

// Generated from the page build.
std::span<const PageAsset> page_assets();

// The asset served at `path` ("/" is the document), or null.
const PageAsset* find_page_asset(std::string_view path);

Result<std::string> inflate_page_asset(const PageAsset& asset);

// What the view's request for an address of the app's scheme gets.
struct PageResponse {
  int status = 200;
  std::string_view reason = "OK";
  std::string_view content_type = "text/plain";
  std::string body;
};

// The asset at `path` when `uri` is under the app's own address; else, or
// for an asset that does not inflate (reported on stderr), 404 and no body.
PageResponse answer_page_request(std::string_view uri, std::string_view path);

}  // namespace tessary
