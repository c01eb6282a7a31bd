// A text made of one part said again and again: deep nesting for the
// argument decoder's limits, long inputs for size limits.
#pragma once

#include <string>
#include <string_view>

namespace tessary::testing {

inline std::string repeat(std::string_view part, size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

}  // namespace tessary::testing
