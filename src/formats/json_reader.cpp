#include "formats/json_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include <unicode/uchar.h>

#include "core/text.hpp"

namespace tessary {

namespace {

using nlohmann::json;

// Deeper documents are refused rather than risking the stack.
constexpr int max_depth = 256;

// JSON5 white space: the ECMAScript set (TAB, VT, FF, SP, NBSP, BOM, the
// space separators) and its line terminators.
bool is_json5_space(char32_t c) {
  // clang-format off
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x2028: case 0x2029: case 0xFEFF:
      return true;
    default:
      return c > 0x7F && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
  }
  // clang-format on
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// ECMAScript 5.1 IdentifierStart and IdentifierPart.
bool is_identifier_start(char32_t c) {
  if (c == '$' || c == '_') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // clang-format off
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER: case U_LETTER_NUMBER:
      return true;
    default:
      return false;
  }
  // clang-format on
}

bool is_identifier_part(char32_t c) {
  if (is_identifier_start(c)) return true;
  if (c < 0x80) return c >= '0' && c <= '9';
  if (c == 0x200C || c == 0x200D) return true;
  // clang-format off
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK: case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
  // clang-format on
}

// Where the bytes of a string that stand for themselves end, from `i` on:
// at a '"', a '\\' or (when `controls`) a byte below 0x20. Eight bytes at a
// time while none of them is one.
inline size_t plain_end(std::string_view s, size_t i, bool controls) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  auto has_zero = [](uint64_t v) { return (v - ones) & ~v & highs; };
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, s.data() + i, 8);
    uint64_t stop = has_zero(v ^ (ones * '"')) | has_zero(v ^ (ones * '\\'));
    if (controls) stop |= (v - ones * 0x20) & ~v & highs;
    // The lowest flag is exact (a false one only follows a true one); the
    // bytes are in memory order on a little-endian machine.
    if (stop && std::endian::native == std::endian::little) return i + static_cast<size_t>(std::countr_zero(stop) / 8);
    if (stop) break;
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\\' || (controls && static_cast<unsigned char>(c) < 0x20)) break;
  }
  return i;
}

// A value only checked, and a string only checked.
struct Skipped {};
struct Discard {
  void push_back(char) {}
  void append(std::string_view) {}
};

}  // namespace

class JsonParser {
 public:
  JsonParser(std::string_view text, const JsonReadOptions& options)
      : s_(text), o_(options), json5_(options.syntax == JsonSyntax::json5) {}

  Result<json> run() {
    json out;
    if (!begin() || !value(out, 0) || !at_end_of_text()) return failure();
    return out;
  }

  // The same read, the root value handed to `visit` to read as it needs.
  // `depth`: how deep the text's value sits in a larger one.
  Result<void> run(const std::function<void(JsonCursor&)>& visit, int depth = 0) {
    if (!begin()) return failure();
    JsonCursor root(this, depth);
    visit(root);
    if (!finish(root) || !at_end_of_text()) return failure();
    return Ok{};
  }

  // --- what a cursor does ---
  JsonCursor::Kind kind() const {
    // clang-format off
    switch (peek()) {
      case '{': return JsonCursor::Kind::object;
      case '[': return JsonCursor::Kind::array;
      case '"': case '\'': return JsonCursor::Kind::string;
      case 't': case 'f': return JsonCursor::Kind::boolean;
      case 'n': return JsonCursor::Kind::null;
      default: return JsonCursor::Kind::number;
    }
    // clang-format on
  }

  bool read(JsonCursor& at, json& out) {
    if (!take_cursor(at)) return false;
    return value(out, at.depth_);
  }

  bool read_string(JsonCursor& at, std::string& out) {
    if (kind() != JsonCursor::Kind::string) return false;
    if (!take_cursor(at)) return false;
    out.clear();
    return string(out);
  }

  bool members(JsonCursor& at, const std::function<void(std::string_view, JsonCursor&)>& each) {
    if (kind() != JsonCursor::Kind::object || !take_cursor(at)) return false;
    std::set<std::string, std::less<>> seen;
    return object_members(at.depth_, [&](std::string_view key, size_t key_at) {
      JsonCursor member(this, at.depth_ + 1);
      each(key, member);
      if (!finish(member)) return false;
      if (o_.refuse_repeated_keys && !seen.emplace(key).second) return fail("repeated key", key_at);
      return true;
    });
  }

  bool elements(JsonCursor& at, const std::function<void(JsonCursor&)>& each) {
    if (kind() != JsonCursor::Kind::array || !take_cursor(at)) return false;
    return array_elements(at.depth_, [&] {
      JsonCursor element(this, at.depth_ + 1);
      each(element);
      return finish(element);
    });
  }

 private:
  // The checks of the whole text before its value, and of what follows it.
  bool begin() {
    for (size_t i = 0; i < s_.size();) {
      // Eight ASCII bytes at a time, as most of a text is.
      uint64_t eight;
      if (i + 8 <= s_.size() && (std::memcpy(&eight, s_.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
        i += 8;
        continue;
      }
      if (static_cast<unsigned char>(s_[i]) < 0x80) {
        ++i;
        continue;
      }
      char32_t cp;
      size_t n = decode_utf8(s_, i, cp);
      if (n == 0) return fail("invalid UTF-8", i);
      i += n;
    }
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (s_.substr(0, 3) == bom) {
      if (json5_ || o_.skip_bom)
        i_ = 3;
      else
        return fail("byte order mark not allowed", 0);
    }
    return skip_blank();
  }

  // Only blanks after the root value.
  bool at_end_of_text() {
    if (!skip_blank()) return false;
    if (i_ < s_.size()) return fail("trailing characters", i_);
    return true;
  }

  // A cursor reads its value once, and only while the text is still JSON.
  bool take_cursor(JsonCursor& at) {
    if (at.used_ || message_) return false;
    at.used_ = true;
    return true;
  }

  // A value its reader left alone is checked and passed over.
  bool finish(JsonCursor& at) {
    if (message_) return false;
    if (at.used_) return true;
    at.used_ = true;
    Skipped ignored;
    return value(ignored, at.depth_);
  }

  // --- errors ---
  bool fail(std::string_view message, size_t at) {
    if (!message_) {
      message_ = std::string(message);
      at_ = at;
    }
    return false;
  }
  bool fail(std::string_view message) { return fail(message, i_); }
  // `message`, or the end-of-input message when the text ran out.
  bool fail_expecting(std::string_view message) { return fail(i_ >= s_.size() ? "unexpected end of input" : message); }
  Error failure() const {
    std::string message = message_ ? *message_ : "invalid JSON";
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at_ && i < s_.size();) {
      char32_t cp = 0;
      size_t n = decode_utf8(s_, i, cp);
      if (n == 0) n = 1;
      bool crlf = cp == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n';
      bool breaks = cp == '\n' || (cp == '\r' && !crlf) || (json5_ && (cp == 0x2028 || cp == 0x2029));
      if (breaks) {
        ++line;
        column = 1;
      } else if (!crlf) {
        ++column;
      }
      i += n;
    }
    return err(fill("{} at line {} column {}", {message, std::to_string(line), std::to_string(column)}));
  }

  // --- characters ---
  bool at_end() const { return i_ >= s_.size(); }
  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  char32_t peek_cp(size_t& length) const {
    char32_t cp = 0;
    length = decode_utf8(s_, i_, cp);
    return cp;
  }
  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // White space, and in JSON5 comments, before the next token.
  bool skip_blank() {
    // Most tokens follow one another with no blank between.
    if (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c > ' ' && c < 0x80 && c != '/') return true;
    }
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
        continue;
      }
      if (!json5_) return true;
      if (c == '/' && peek(1) == '/') {
        i_ += 2;
        size_t n;
        while (!at_end() && !is_line_terminator(peek_cp(n))) i_ += n;
        continue;
      }
      if (c == '/' && peek(1) == '*') {
        size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos) return fail("unterminated comment", s_.size());
        i_ = end + 2;
        continue;
      }
      size_t n;
      char32_t cp = peek_cp(n);
      if (!is_json5_space(cp)) return true;
      i_ += n;
    }
    return true;
  }

  // --- values ---
  // A value read into `out`: built as a json, or (Skipped) only checked.
  template <typename Out>
  bool value(Out& out, int depth) {
    char c = peek();
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"' || (json5_ && c == '\'')) {
      if constexpr (std::is_same_v<Out, json>) {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      } else {
        Discard text;
        return string(text);
      }
    }
    json scalar;
    json& target = as_json(out, scalar);
    if (take("true")) {
      target = true;
      return true;
    }
    if (take("false")) {
      target = false;
      return true;
    }
    if (take("null")) {
      target = nullptr;
      return true;
    }
    if (c == '-' || ascii_digit(c) || (json5_ && (c == '+' || c == '.' || c == 'I' || c == 'N')))
      return number(target, std::is_same_v<Out, json>);
    return fail_expecting("expected a value");
  }

  static json& as_json(json& out, json&) { return out; }
  static json& as_json(Skipped&, json& scalar) { return scalar; }

  template <typename Out>
  bool object(Out& out, int depth) {
    if constexpr (std::is_same_v<Out, json>) {
      if (depth < max_depth) out = json::object();
      return object_members(depth, [&](std::string_view key, size_t key_at) {
        auto& members = out.template get_ref<json::object_t&>();
        json item;
        if (!value(item, depth + 1)) return false;
        auto [slot, added] = members.try_emplace(std::string(key));
        if (!added && o_.refuse_repeated_keys) return fail("repeated key", key_at);
        slot->second = std::move(item);
        return true;
      });
    } else {
      std::set<std::string, std::less<>> seen;
      return object_members(depth, [&](std::string_view key, size_t key_at) {
        if (!value(out, depth + 1)) return false;
        if (o_.refuse_repeated_keys && !seen.emplace(key).second) return fail("repeated key", key_at);
        return true;
      });
    }
  }

  template <typename Out>
  bool array(Out& out, int depth) {
    if constexpr (std::is_same_v<Out, json>) {
      if (depth < max_depth) out = json::array();
      return array_elements(depth, [&] {
        json item;
        if (!value(item, depth + 1)) return false;
        out.push_back(std::move(item));
        return true;
      });
    } else {
      return array_elements(depth, [&] { return value(out, depth + 1); });
    }
  }

  // An object's members: `member(key, key_at)` reads each value.
  template <typename Member>
  bool object_members(int depth, Member&& member) {
    std::string decoded;  // a key with escapes
    return separated(depth, '}', "expected ',' or '}'", [&] {
      size_t key_at = i_;
      std::string_view key;
      if (!object_key(decoded, key)) return false;
      if (!skip_blank()) return false;
      if (peek() != ':') return fail_expecting("expected ':'");
      ++i_;
      if (!skip_blank()) return false;
      return member(key, key_at);
    });
  }

  template <typename Element>
  bool array_elements(int depth, Element&& element) {
    return separated(depth, ']', "expected ',' or ']'", element);
  }

  // The items between the opening bracket at i_ and `close`, each read by
  // `item()`, with a comma between them (and after the last in JSON5).
  template <typename Item>
  bool separated(int depth, char close, std::string_view expected, Item&& item) {
    if (depth >= max_depth) return fail("nesting too deep");
    ++i_;  // '{' or '['
    if (!skip_blank()) return false;
    if (peek() == close) {
      ++i_;
      return true;
    }
    for (;;) {
      if (!item()) return false;
      if (!skip_blank()) return false;
      if (peek() == close) {
        ++i_;
        return true;
      }
      if (peek() != ',') return fail_expecting(expected);
      ++i_;
      if (!skip_blank()) return false;
      if (peek() == close) {
        if (!json5_) return fail("trailing comma");
        ++i_;
        return true;
      }
    }
  }

  // A key: seen in the text itself when it has no escapes, else decoded.
  bool object_key(std::string& decoded, std::string_view& key) {
    char c = peek();
    if (c == '"' && !json5_) {
      size_t end = plain_end(s_, i_ + 1, true);
      if (end < s_.size() && s_[end] == '"') {
        key = s_.substr(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        return true;
      }
    }
    if (c != '"' && !json5_) return fail_expecting("expected a string key");
    decoded.clear();
    bool read = c == '"' || c == '\'' ? string(decoded) : identifier(decoded);
    key = decoded;
    return read;
  }

  // A JSON5 identifier name, with \uXXXX escapes decoded.
  bool identifier(std::string& out) {
    for (bool first = true;; first = false) {
      size_t at = i_;
      char32_t cp;
      if (peek() == '\\') {
        if (peek(1) != 'u') return fail("invalid escape in key");
        i_ += 2;
        if (!hex4(cp)) return false;
      } else {
        size_t n;
        cp = peek_cp(n);
        if (at_end()) cp = 0;
        if (!(first ? is_identifier_start(cp) : is_identifier_part(cp))) {
          if (first) return fail_expecting("expected a key");
          return true;
        }
        i_ += n;
      }
      if (!(first ? is_identifier_start(cp) : is_identifier_part(cp))) return fail("invalid character in key", at);
      append_utf8(out, cp);
    }
  }

  bool hex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (!ascii_hex_digit(peek())) return fail_expecting("invalid \\u escape");
      cp = cp * 16 + hex_digit_value(peek());
      ++i_;
    }
    return true;
  }

  // A \u escape (the "\u" already taken), joining a surrogate pair.
  template <typename Text>
  bool unicode_escape(Text& out, size_t escape_at) {
    char32_t cp;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("unpaired surrogate in \\u escape", escape_at);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (peek() != '\\' || peek(1) != 'u') return fail("unpaired surrogate in \\u escape", escape_at);
      i_ += 2;
      char32_t low;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate in \\u escape", escape_at);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    put_utf8(out, cp);
    return true;
  }

  static void put_utf8(std::string& out, char32_t cp) { append_utf8(out, cp); }
  static void put_utf8(Discard&, char32_t) {}

  // A byte that stands for itself in a string.
  bool plain(char c, char quote) const {
    return c != quote && c != '\\' && c != '\n' && c != '\r' && (json5_ || static_cast<unsigned char>(c) >= 0x20);
  }

  template <typename Text>
  bool string(Text& out) {
    char quote = peek();
    ++i_;
    for (;;) {
      size_t run = i_;
      if (quote == '"' && !json5_) i_ = plain_end(s_, i_, true);
      while (i_ < s_.size() && plain(s_[i_], quote)) ++i_;
      if (i_ > run) out.append(s_.substr(run, i_ - run));
      if (at_end()) return fail("unterminated string");
      char c = peek();
      if (c == quote) {
        ++i_;
        return true;
      }
      if (c == '\\') {
        size_t escape_at = i_;
        ++i_;
        if (!escape(out, escape_at)) return false;
        continue;
      }
      if (c == '\n' || c == '\r') return fail(json5_ ? "line break in string" : "control character in string");
      return fail("control character in string");
    }
  }

  template <typename Text>
  bool escape(Text& out, size_t escape_at) {
    if (at_end()) return fail("unterminated string");
    char c = peek();
    ++i_;
    // clang-format off
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return unicode_escape(out, escape_at);
      default: break;
    }
    // clang-format on
    if (!json5_) return fail("invalid escape", escape_at);
    switch (c) {
      case 'v':
        out.push_back('\v');
        return true;
      case '0':
        if (ascii_digit(peek())) return fail("invalid escape", escape_at);
        out.push_back('\0');
        return true;
      case 'x': {
        if (!ascii_hex_digit(peek()) || !ascii_hex_digit(peek(1))) return fail_expecting("invalid \\x escape");
        put_utf8(out, hex_digit_value(peek()) * 16 + hex_digit_value(peek(1)));
        i_ += 2;
        return true;
      }
      case '\r':
        if (peek() == '\n') ++i_;
        return true;  // a line continuation
      case '\n':
        return true;
      default:
        break;
    }
    if (ascii_digit(c)) return fail("invalid escape", escape_at);
    // Any other character stands for itself; U+2028 and U+2029 continue the line.
    --i_;
    size_t n;
    char32_t cp = peek_cp(n);
    if (cp != 0x2028 && cp != 0x2029) out.append(s_.substr(i_, n));
    i_ += n;
    return true;
  }

  // --- numbers ---
  // `keep`: the value is wanted, not only checked.
  bool number(json& out, bool keep) {
    size_t start = i_;
    bool negative = false;
    if (peek() == '-' || (json5_ && peek() == '+')) {
      negative = peek() == '-';
      ++i_;
    }
    if (json5_) {
      double sign = negative ? -1.0 : 1.0;
      if (take("Infinity")) {
        out = sign * std::numeric_limits<double>::infinity();
        return true;
      }
      if (take("NaN")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
      }
      if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) return hex_number(out, negative);
    }
    size_t int_at = i_;
    if (peek() == '0') {
      ++i_;
    } else if (ascii_digit(peek())) {
      while (ascii_digit(peek())) ++i_;
    } else if (!(json5_ && peek() == '.')) {
      return fail_expecting("invalid number");
    }
    std::string_view int_digits = s_.substr(int_at, i_ - int_at);
    std::string_view frac_digits;
    bool fractional = false;
    if (peek() == '.') {
      fractional = true;
      ++i_;
      size_t frac_at = i_;
      while (ascii_digit(peek())) ++i_;
      frac_digits = s_.substr(frac_at, i_ - frac_at);
      bool digits_needed = !json5_ || int_digits.empty();
      if (frac_digits.empty() && digits_needed) return fail_expecting("invalid number");
    }
    std::string_view exp_text;
    if (peek() == 'e' || peek() == 'E') {
      fractional = true;
      ++i_;
      size_t exp_at = i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!ascii_digit(peek())) return fail_expecting("invalid number");
      while (ascii_digit(peek())) ++i_;
      exp_text = s_.substr(exp_at, i_ - exp_at);
    }
    if (ascii_digit(peek())) return fail("invalid number");  // a leading zero
    if (!fractional) {
      uint64_t magnitude = 0;
      auto [end, ec] = std::from_chars(int_digits.data(), int_digits.data() + int_digits.size(), magnitude);
      (void)end;
      if (ec == std::errc()) return whole_number(out, negative, magnitude);
    }
    return decimal_number(out, negative, int_digits, frac_digits, exp_text, start, keep);
  }

  bool whole_number(json& out, bool negative, uint64_t magnitude) {
    if (!negative) {
      out = magnitude;
    } else if (magnitude == 0) {
      out = -0.0;  // keeps the sign a whole -0 cannot
    } else if (magnitude <= uint64_t{1} << 63) {
      out = static_cast<int64_t>(0 - magnitude);
    } else {
      out = -static_cast<double>(magnitude);
    }
    return true;
  }

  bool decimal_number(json& out, bool negative, std::string_view int_digits, std::string_view frac_digits,
                      std::string_view exp_text, size_t start, bool keep) {
    // Only checked: below 10^308 nothing can overflow (and less than the
    // least double reads as zero), so there is nothing to convert.
    if (!keep) {
      auto e = decimal_exponent(int_digits, frac_digits, exp_text);
      if (!e || *e <= 308) return true;
    }
    // "[-]I.F[eE]" for from_chars, on the stack unless it is long.
    size_t size = (negative ? 1 : 0) + std::max<size_t>(int_digits.size(), 1) + 1 +
                  std::max<size_t>(frac_digits.size(), 1) + (exp_text.empty() ? 0 : 1 + exp_text.size());
    char small[64];
    std::string large;
    char* text = small;
    if (size > sizeof small) {
      large.resize(size);
      text = large.data();
    }
    char* at = text;
    auto put = [&at](std::string_view part) { at = std::copy(part.begin(), part.end(), at); };
    if (negative) put("-");
    put(int_digits.empty() ? "0" : int_digits);
    put(".");
    put(frac_digits.empty() ? "0" : frac_digits);
    if (!exp_text.empty()) {
      put("e");
      put(exp_text);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text, at, value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      if (!overflows(int_digits, frac_digits, exp_text)) {
        value = negative ? -0.0 : 0.0;
      } else if (!json5_) {
        return fail("number out of range", start);
      } else {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      }
    } else if (ec != std::errc()) {
      return fail("invalid number", start);
    }
    out = value;
    return true;
  }

  // The number as 0.d... times 10^E with a first digit d of 1 to 9: E, or
  // nothing for a zero. The exponent counts up to a billion.
  static std::optional<long long> decimal_exponent(std::string_view int_digits, std::string_view frac_digits,
                                                   std::string_view exp_text) {
    long long exponent = 0;
    for (char c : exp_text) {
      if (ascii_digit(c) && exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (!exp_text.empty() && exp_text[0] == '-') exponent = -exponent;
    size_t lead = int_digits.find_first_not_of('0');
    if (lead != std::string_view::npos) return exponent + static_cast<long long>(int_digits.size() - lead);
    size_t frac_lead = frac_digits.find_first_not_of('0');
    if (frac_lead == std::string_view::npos) return std::nullopt;
    return exponent - static_cast<long long>(frac_lead);
  }

  // For a number out of double's range: too large rather than too small?
  static bool overflows(std::string_view int_digits, std::string_view frac_digits, std::string_view exp_text) {
    auto e = decimal_exponent(int_digits, frac_digits, exp_text);
    return e && *e > 0;
  }

  bool hex_number(json& out, bool negative) {
    i_ += 2;
    if (!ascii_hex_digit(peek())) return fail_expecting("invalid number");
    uint64_t magnitude = 0;
    double wide = 0;  // used once the digits pass 64 bits
    bool too_wide = false;
    while (ascii_hex_digit(peek())) {
      unsigned d = hex_digit_value(peek());
      if (!too_wide && magnitude > (std::numeric_limits<uint64_t>::max() >> 4)) {
        too_wide = true;
        wide = static_cast<double>(magnitude);
      }
      if (too_wide)
        wide = wide * 16 + d;
      else
        magnitude = magnitude * 16 + d;
      ++i_;
    }
    if (peek() == '.') return fail("invalid number");
    if (too_wide) {
      out = negative ? -wide : wide;
      return true;
    }
    return whole_number(out, negative, magnitude);
  }

  std::string_view s_;
  JsonReadOptions o_;
  bool json5_;
  size_t i_ = 0;
  std::optional<std::string> message_;
  size_t at_ = 0;
};

Result<nlohmann::json> read_json(std::string_view text, JsonReadOptions options) {
  return JsonParser(text, options).run();
}

Result<void> read_json_stream(std::string_view text, JsonReadOptions options,
                              const std::function<void(JsonCursor&)>& visit) {
  return JsonParser(text, options).run(visit);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What a piece's end is looked for by, outside its strings.
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\"{}[]")) table[c] = true;
  return table;
}();

}  // namespace

// Where a part of the text stands: outside any member or element (`step`),
// or inside one whose end is not there yet (`piece`).
struct JsonObjectStream::State {
  enum class Step {
    root,           // before the root's '{'
    first_key,      // after '{': a key or '}'
    key,            // after ',': a key
    colon,          // after a key
    value,          // after ':'
    member_end,     // after a member: ',' or '}'
    first_element,  // after an array's '[' taken by element: an element or ']'
    element,        // after ',' in it
    element_end,    // after an element: ',' or ']'
    done,           // after the root's '}'
  };
  enum class Piece { none, key, value, element };

  Handler handler;
  Step step = Step::root;
  std::optional<std::string> error;
  std::string key;

  // The piece being read: its kind, the text of it that came in earlier
  // parts, and how far its end has been looked for.
  Piece piece = Piece::none;
  std::string held;
  char first = 0;
  int nesting = 0;
  bool in_string = false, escaped = false;

  bool fail(std::string message) {
    if (!error) error = std::move(message);
    return false;
  }

  // Looks for the end of the piece from `i`: gives the position after it,
  // or npos when the part ends first.
  size_t piece_end(std::string_view part, size_t i) {
    if (first != '"' && first != '{' && first != '[') {
      // A number or a word ends where the text around values goes on.
      while (i < part.size() && !is_blank(part[i]) && part[i] != ',' && part[i] != ']' && part[i] != '}') ++i;
      return i < part.size() ? i : std::string_view::npos;
    }
    for (; i < part.size(); ++i) {
      if (in_string && !escaped) {
        i = plain_end(part, i, false);
      } else if (!in_string) {
        while (i < part.size() && !kStructural[static_cast<unsigned char>(part[i])]) ++i;
      }
      if (i == part.size()) break;
      char c = part[i];
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
          if (first == '"') return i + 1;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++nesting;
      } else if ((c == '}' || c == ']') && --nesting == 0) {
        return i + 1;
      }
    }
    return std::string_view::npos;
  }

  void start_piece(Piece kind, char c) {
    piece = kind;
    first = c;
    nesting = 0;
    in_string = false;
    escaped = false;
    held.clear();
  }

  // A whole piece, read as read_json_stream reads a text at its depth.
  bool take_piece(std::string_view text) {
    Piece kind = piece;
    piece = Piece::none;
    Result<void> read = Ok{};
    switch (kind) {
      case Piece::key:
        read = JsonParser(text, {}).run([&](JsonCursor& at) {
          if (!at.read_string(key)) fail("expected a string key");
        });
        step = Step::colon;
        break;
      case Piece::value:
        read = JsonParser(text, {}).run(
            [&](JsonCursor& at) {
              if (handler.member) handler.member(key, at);
            },
            1);
        step = Step::member_end;
        break;
      case Piece::element:
        read = JsonParser(text, {}).run(
            [&](JsonCursor& at) {
              if (handler.element) handler.element(at);
            },
            2);
        step = Step::element_end;
        break;
      case Piece::none:
        break;
    }
    if (!read) return fail(read.error());
    return !error;
  }

  // The text around the values: blanks and the punctuation of the root
  // object and of an array taken by element.
  bool glue(char c) {
    if (is_blank(c)) return true;
    switch (step) {
      case Step::root:
        if (c != '{') return fail("the root is not an object");
        step = Step::first_key;
        return true;
      case Step::first_key:
        if (c == '}') {
          step = Step::done;
          return true;
        }
        [[fallthrough]];
      case Step::key:
        if (c != '"') return fail(step == Step::key && c == '}' ? "trailing comma" : "expected a string key");
        start_piece(Piece::key, c);
        return true;
      case Step::colon:
        if (c != ':') return fail("expected ':'");
        step = Step::value;
        return true;
      case Step::value:
        if (c == '[' && handler.by_element && handler.by_element(key)) {
          step = Step::first_element;
          return true;
        }
        start_piece(Piece::value, c);
        return true;
      case Step::member_end:
        if (c == ',')
          step = Step::key;
        else if (c == '}')
          step = Step::done;
        else
          return fail("expected ',' or '}'");
        return true;
      case Step::first_element:
        if (c == ']') {
          step = Step::member_end;
          return true;
        }
        [[fallthrough]];
      case Step::element:
        if (c == ']') return fail("trailing comma");
        start_piece(Piece::element, c);
        return true;
      case Step::element_end:
        if (c == ',')
          step = Step::element;
        else if (c == ']')
          step = Step::member_end;
        else
          return fail("expected ',' or ']'");
        return true;
      case Step::done:
        return fail("trailing characters");
    }
    return false;
  }

  void feed(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && !error) {
      if (piece == Piece::none) {
        char c = part[i];
        if (!glue(c)) return;
        if (piece == Piece::none) {
          ++i;
          continue;
        }
        // An object, an array or a string is counted from its first character.
        if (first == '"') in_string = true;
        if (first == '{' || first == '[') nesting = 1;
        size_t end = piece_end(part, i + 1);
        if (end == std::string_view::npos) {
          held.assign(part.substr(i));
          return;
        }
        take_piece(part.substr(i, end - i));
        i = end;
        continue;
      }
      // A piece begun in an earlier part.
      size_t end = piece_end(part, i);
      if (end == std::string_view::npos) {
        held.append(part.substr(i));
        return;
      }
      held.append(part.substr(i, end - i));
      std::string whole = std::move(held);
      take_piece(whole);
      held = std::move(whole);
      i = end;
    }
  }
};

JsonObjectStream::JsonObjectStream(Handler handler) : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
}
JsonObjectStream::~JsonObjectStream() = default;

void JsonObjectStream::feed(std::string_view part) { state_->feed(part); }

Result<void> JsonObjectStream::finish() {
  State& s = *state_;
  // The root ends with '}': a piece still open at the end (a number or a
  // word too) is a text cut short.
  if (!s.error && (s.piece != State::Piece::none || s.step != State::Step::done)) s.fail("unexpected end of input");
  if (s.error) return err(*s.error);
  return Ok{};
}

JsonCursor::Kind JsonCursor::kind() const { return parser_->kind(); }
bool JsonCursor::read(nlohmann::json& out) { return parser_->read(*this, out); }
bool JsonCursor::read_string(std::string& out) { return parser_->read_string(*this, out); }
bool JsonCursor::members(const std::function<void(std::string_view key, JsonCursor& value)>& each) {
  return parser_->members(*this, each);
}
bool JsonCursor::elements(const std::function<void(JsonCursor& element)>& each) {
  return parser_->elements(*this, each);
}

}  // namespace tessary
