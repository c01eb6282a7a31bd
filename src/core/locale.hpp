// The language of one command's messages.
#pragma once

#include <string>
#include <string_view>

#include "core/text.hpp"

namespace tessary {

// Korean only for exactly two bytes that fold (ASCII only) to "ko"; "ko-KR",
// " ko" and the empty text are English.
inline bool locale_is_english(std::string_view locale) {
  return !(locale.size() == 2 && ascii_lower(locale[0]) == 'k' && ascii_lower(locale[1]) == 'o');
}

// A message held in both languages; a template's "{}" is filled by `fill`.
struct BilingualText {
  std::string_view ko;
  std::string_view en;
  std::string_view pick(bool english) const { return english ? en : ko; }
};

}  // namespace tessary
