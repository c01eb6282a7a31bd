#include "shell/page_assets.hpp"

#include <brotli/decode.h>

namespace tessary {

const PageAsset* find_page_asset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const auto& asset : page_assets())
    if (asset.path == path) return &asset;
  return nullptr;
}

Result<std::string> inflate_page_asset(const PageAsset& asset) {
  std::string out(asset.raw_size, '\0');
  size_t produced = out.size();
  auto status = BrotliDecoderDecompress(asset.size, asset.data, &produced, reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || produced != asset.raw_size)
    return err("the page asset " + std::string(asset.path) + " is damaged");
  return out;
}

}  // namespace tessary
