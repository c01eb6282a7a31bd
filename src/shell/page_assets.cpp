/*
 * Looks up embedded page assets by request path, inflates their Brotli data, and turns a view
 * request into a response. The response carries the asset with its content type, or 404 when the
 * address is foreign, the path unknown or the data fails to inflate.
 */
#include "shell/page_assets.hpp"

#include <brotli/decode.h>

#include <cstdio>

#include "shell/page_router.hpp"

namespace tessary {

const PageAsset* find_page_asset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const auto& asset : page_assets())
    if (asset.path == path) return &asset;
  return nullptr;
}

Result<std::string> inflate_page_asset(const PageAsset& asset) {
  // The buffer is sized from raw_size, and the decoded length must equal it exactly, or the asset
  // is reported as damaged.
  std::string out(asset.raw_size, '\0');
  size_t produced = out.size();
  auto status = BrotliDecoderDecompress(asset.size, asset.data, &produced, reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || produced != asset.raw_size)
    return err("the page asset " + std::string(asset.path) + " is damaged");
  return out;
}

PageResponse answer_page_request(std::string_view uri, std::string_view path) {
  const PageAsset* asset = is_app_address(uri) ? find_page_asset(path) : nullptr;
  Result<std::string> body = asset ? inflate_page_asset(*asset) : Result<std::string>(err("not found"));
  PageResponse response;
  if (body) {
    response.body = std::move(*body);
    response.content_type = asset->content_type;
    return response;
  }
  response.status = 404;
  response.reason = "Not Found";
  // Only an asset that fails to inflate is reported; foreign addresses and unknown paths are
  // silent 404s.
  if (asset) std::fprintf(stderr, "tessary-tool: %s\n", body.error().c_str());
  return response;
}

}  // namespace tessary
