// The language of one command's messages.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// Korean only for exactly two bytes that fold (ASCII only) to "ko"; "ko-KR",
// " ko" and the empty text are English.
inline bool locale_is_english(std::string_view locale) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return !(locale.size() == 2 && lower(locale[0]) == 'k' && lower(locale[1]) == 'o');
}

// A message held in both languages; a template's "{}" is filled by `fill`.
struct BilingualText {
  std::string_view ko;
  std::string_view en;
  std::string_view pick(bool english) const { return english ? en : ko; }
};

}  // namespace tessary
