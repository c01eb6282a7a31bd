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

}  // namespace tessary
