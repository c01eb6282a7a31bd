#include "formats/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <unicode/uchar.h>

#include "core/text.hpp"

namespace tessary {

namespace {

using nlohmann::json;

// Deeper documents are refused rather than risking the stack.
constexpr int max_depth = 256;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned hex_value(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// JSON5 white space: the ECMAScript set (TAB, VT, FF, SP, NBSP, BOM, the
// space separators) and its line terminators.
bool is_json5_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x2028: case 0x2029: case 0xFEFF:
      return true;
    default:
      return c > 0x7F && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
  }
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// ECMAScript 5.1 IdentifierStart and IdentifierPart.
bool is_identifier_start(char32_t c) {
  if (c == '$' || c == '_') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER: case U_LETTER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_identifier_part(char32_t c) {
  if (is_identifier_start(c)) return true;
  if (c < 0x80) return c >= '0' && c <= '9';
  if (c == 0x200C || c == 0x200D) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK: case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

class Parser {
 public:
  Parser(std::string_view text, const JsonReadOptions& options)
      : s_(text), o_(options), json5_(options.syntax == JsonSyntax::json5) {}

  Result<json> run() {
    for (size_t i = 0; i < s_.size();) {
      char32_t cp;
      size_t n = decode_utf8(s_, i, cp);
      if (n == 0) return failure("invalid UTF-8", i);
      i += n;
    }
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (s_.substr(0, 3) == bom) {
      if (json5_ || o_.skip_bom) i_ = 3;
      else return failure("byte order mark not allowed", 0);
    }
    json out;
    if (!skip_blank() || !value(out, 0) || !skip_blank()) return failure();
    if (i_ < s_.size()) return failure("trailing characters", i_);
    return out;
  }

 private:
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
  bool fail_expecting(std::string_view message) {
    return fail(i_ >= s_.size() ? "unexpected end of input" : message);
  }
  Error failure(std::string_view message, size_t at) {
    fail(message, at);
    return failure();
  }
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
    return err(fill("{} at line {} column {}",
                    {message, std::to_string(line), std::to_string(column)}));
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
  bool value(json& out, int depth) {
    char c = peek();
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"' || (json5_ && c == '\'')) {
      std::string text;
      if (!string(text)) return false;
      out = std::move(text);
      return true;
    }
    if (take("true")) {
      out = true;
      return true;
    }
    if (take("false")) {
      out = false;
      return true;
    }
    if (take("null")) {
      out = nullptr;
      return true;
    }
    if (c == '-' || is_digit(c) ||
        (json5_ && (c == '+' || c == '.' || c == 'I' || c == 'N')))
      return number(out);
    return fail_expecting("expected a value");
  }

  bool object(json& out, int depth) {
    if (depth >= max_depth) return fail("nesting too deep");
    ++i_;  // '{'
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    if (!skip_blank()) return false;
    if (peek() == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      size_t key_at = i_;
      std::string key;
      if (!object_key(key)) return false;
      if (!skip_blank()) return false;
      if (peek() != ':') return fail_expecting("expected ':'");
      ++i_;
      if (!skip_blank()) return false;
      json item;
      if (!value(item, depth + 1)) return false;
      auto [slot, added] = members.try_emplace(std::move(key));
      if (!added && o_.refuse_repeated_keys) return fail("repeated key", key_at);
      slot->second = std::move(item);
      if (!skip_blank()) return false;
      if (peek() == '}') {
        ++i_;
        return true;
      }
      if (peek() != ',') return fail_expecting("expected ',' or '}'");
      ++i_;
      if (!skip_blank()) return false;
      if (peek() == '}') {
        if (!json5_) return fail("trailing comma");
        ++i_;
        return true;
      }
    }
  }

  bool array(json& out, int depth) {
    if (depth >= max_depth) return fail("nesting too deep");
    ++i_;  // '['
    out = json::array();
    if (!skip_blank()) return false;
    if (peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      json item;
      if (!value(item, depth + 1)) return false;
      out.push_back(std::move(item));
      if (!skip_blank()) return false;
      if (peek() == ']') {
        ++i_;
        return true;
      }
      if (peek() != ',') return fail_expecting("expected ',' or ']'");
      ++i_;
      if (!skip_blank()) return false;
      if (peek() == ']') {
        if (!json5_) return fail("trailing comma");
        ++i_;
        return true;
      }
    }
  }

  bool object_key(std::string& key) {
    char c = peek();
    if (c == '"' || (json5_ && c == '\'')) return string(key);
    if (!json5_) return fail_expecting("expected a string key");
    return identifier(key);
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
      if (!(first ? is_identifier_start(cp) : is_identifier_part(cp)))
        return fail("invalid character in key", at);
      append_utf8(out, cp);
    }
  }

  bool hex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (!is_hex(peek())) return fail_expecting("invalid \\u escape");
      cp = cp * 16 + hex_value(peek());
      ++i_;
    }
    return true;
  }

  // A \u escape (the "\u" already taken), joining a surrogate pair.
  bool unicode_escape(std::string& out, size_t escape_at) {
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
    append_utf8(out, cp);
    return true;
  }

  bool string(std::string& out) {
    char quote = peek();
    ++i_;
    for (;;) {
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
      if (!json5_ && static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      out.push_back(c);
      ++i_;
    }
  }

  bool escape(std::string& out, size_t escape_at) {
    if (at_end()) return fail("unterminated string");
    char c = peek();
    ++i_;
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
    if (!json5_) return fail("invalid escape", escape_at);
    switch (c) {
      case 'v': out.push_back('\v'); return true;
      case '0':
        if (is_digit(peek())) return fail("invalid escape", escape_at);
        out.push_back('\0');
        return true;
      case 'x': {
        if (!is_hex(peek()) || !is_hex(peek(1))) return fail_expecting("invalid \\x escape");
        append_utf8(out, hex_value(peek()) * 16 + hex_value(peek(1)));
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
    if (is_digit(c)) return fail("invalid escape", escape_at);
    // Any other character stands for itself; U+2028 and U+2029 continue the line.
    --i_;
    size_t n;
    char32_t cp = peek_cp(n);
    if (cp != 0x2028 && cp != 0x2029) out.append(s_.substr(i_, n));
    i_ += n;
    return true;
  }

  // --- numbers ---
  bool number(json& out) {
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
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++i_;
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
      while (is_digit(peek())) ++i_;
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
      if (!is_digit(peek())) return fail_expecting("invalid number");
      while (is_digit(peek())) ++i_;
      exp_text = s_.substr(exp_at, i_ - exp_at);
    }
    if (is_digit(peek())) return fail("invalid number");  // a leading zero
    if (!fractional) {
      uint64_t magnitude = 0;
      auto [end, ec] = std::from_chars(int_digits.data(), int_digits.data() + int_digits.size(), magnitude);
      (void)end;
      if (ec == std::errc()) return whole_number(out, negative, magnitude);
    }
    return decimal_number(out, negative, int_digits, frac_digits, exp_text, start);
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
                      std::string_view exp_text, size_t start) {
    std::string text = negative ? "-" : "";
    text += int_digits.empty() ? "0" : std::string(int_digits);
    text += ".";
    text += frac_digits.empty() ? "0" : std::string(frac_digits);
    if (!exp_text.empty()) text += "e" + std::string(exp_text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

  // For a number out of double's range: too large rather than too small?
  static bool overflows(std::string_view int_digits, std::string_view frac_digits, std::string_view exp_text) {
    long long exponent = 0;
    for (char c : exp_text) {
      if (is_digit(c) && exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (!exp_text.empty() && exp_text[0] == '-') exponent = -exponent;
    size_t lead = int_digits.find_first_not_of('0');
    if (lead != std::string_view::npos) return exponent + static_cast<long long>(int_digits.size() - lead) > 0;
    size_t frac_lead = frac_digits.find_first_not_of('0');
    if (frac_lead == std::string_view::npos) return false;
    return exponent - static_cast<long long>(frac_lead) > 0;
  }

  bool hex_number(json& out, bool negative) {
    i_ += 2;
    if (!is_hex(peek())) return fail_expecting("invalid number");
    uint64_t magnitude = 0;
    double wide = 0;  // used once the digits pass 64 bits
    bool too_wide = false;
    while (is_hex(peek())) {
      unsigned d = hex_value(peek());
      if (!too_wide && magnitude > (std::numeric_limits<uint64_t>::max() >> 4)) {
        too_wide = true;
        wide = static_cast<double>(magnitude);
      }
      if (too_wide) wide = wide * 16 + d;
      else magnitude = magnitude * 16 + d;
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

}  // namespace

Result<nlohmann::json> read_json(std::string_view text, JsonReadOptions options) {
  return Parser(text, options).run();
}

}  // namespace tessary
