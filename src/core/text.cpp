/*
 * Provides UTF-8 and ASCII helpers built around one validator, utf8_sequence. It checks a
 * sequence's lead byte and the allowed range of its first continuation byte. decode_utf8,
 * is_valid_utf8 and to_valid_utf8 all step through text with it, so they agree on what is
 * well-formed. The rest fill message templates, quote text for fault messages, parse decimals and
 * trim Unicode white space.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tessary {

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // A "{}" with no argument left, or a lone "{", is copied as it is; arguments beyond the last
    // placeholder are ignored.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two bytes for U+0080..U+07FF: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Length of the well-formed sequence starting at s[i], or 0 with `bad` set to
// the length of the maximal ill-formed subpart to replace.
size_t utf8_sequence(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // E0 needs A0 and up and F0 needs 90 and up, ruling out overlong forms; ED stops at 9F,
    // keeping out surrogates, and F4 stops at 8F, keeping out code points past U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end treats the bytes so far as one bad subpart: E2 82 at the end
    // gives bad = 2.
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) {
      // The out-of-range byte is not part of the bad subpart, so it is read again as a new start:
      // E2 41 gives bad = 1, and then 41 is taken on its own.
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

size_t decode_utf8(std::string_view bytes, size_t i, char32_t& cp) {
  if (i >= bytes.size()) return 0;
  size_t bad;
  size_t n = utf8_sequence(bytes, i, bad);
  if (n == 0) return 0;
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The lead byte keeps 7, 5, 4 or 3 bits by length; E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  cp = static_cast<unsigned char>(bytes[i]) & lead_mask[n];
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  return n;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t bad;
  for (size_t i = 0; i < bytes.size();) {
    // Long texts are mostly ASCII: eight such bytes are taken at once.
    uint64_t word;
    if (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      // A word with no high bit set is eight ASCII bytes. Otherwise, and within the last seven
      // bytes, the sequence at i is checked on its own.
      if ((word & 0x8080808080808080ull) == 0) {
        i += sizeof word;
        continue;
      }
    }
    size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t bad;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      // Skipping `bad` bytes gives one U+FFFD per maximal ill-formed subpart, so E2 82 41 becomes
      // U+FFFD followed by A.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string debug_quote(std::string_view text) {
  // Because the text is repaired first, the scan below meets only well-formed UTF-8.
  std::string valid = to_valid_utf8(text);
  std::string out = "\"";
  for (size_t i = 0; i < valid.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    // clang-format off
    switch (c) {
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    // clang-format on
    uint32_t cp = 0;
    bool control = false;
    if (c < 0x20 || c == 0x7F) {
      cp = c;
      control = true;
    } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      cp = static_cast<unsigned char>(valid[i + 1]);  // C1 controls U+0080..U+009F
      control = true;
      ++i;
    }
    if (control) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::optional<uint64_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!ascii_digit(c)) return std::nullopt;
    auto digit = static_cast<uint64_t>(c - '0');
    // The overflow check comes before the multiply: 18446744073709551615 parses, and one more
    // gives nothing.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

size_t unicode_space_at(std::string_view text) {
  if (text.empty()) return 0;
  auto c = static_cast<unsigned char>(text[0]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  // The other White_Space characters: U+0085, U+00A0, U+1680, U+2000..U+200A,
  // U+2028, U+2029, U+202F, U+205F, U+3000.
  auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 &&
      ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = unicode_space_at(text)) text.remove_prefix(n);
  for (;;) {
    // Every White_Space character is at most three bytes and starts with a
    // lead byte, so a match at the end is always a whole character.
    size_t n = 0;
    // Suffixes of one, two and three bytes are tried, shortest first. A space ending in a
    // continuation byte matches only at its full length, since a suffix starting with a
    // continuation byte gives 0.
    for (size_t len = 1; len <= 3 && len <= text.size() && !n; ++len)
      if (unicode_space_at(text.substr(text.size() - len)) == len) n = len;
    if (!n) return text;
    text.remove_suffix(n);
  }
}

}  // namespace tessary
