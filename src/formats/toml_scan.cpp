/*
 * Splits TOML text into whole-line statements with decoded key paths and byte spans, and turns
 * keys, paths and string values back into TOML text. The Scanner walks the text once: run notes a
 * byte order mark and the line ending, then lines calls statement for each line, which reads a
 * header or a key and skips a value only far enough to find its end, without decoding it. Each
 * header it passes becomes the section whose path starts the paths of the key/values after it. A
 * failure records its byte offset in at_, which lines puts in the error text.
 */
#include "formats/toml_scan.hpp"

#include <algorithm>
#include <cstring>

#include "core/json_out.hpp"
#include "core/text.hpp"

namespace tessary {

namespace {

class Scanner {
 public:
  // The view is not owned: the text must outlive the Scanner and every offset it gives.
  explicit Scanner(std::string_view text) : s_(text) {}

  Result<TomlScan> run() {
    TomlScan scan;
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") scan.body_begin = 3;
    scan.line_ending = toml_line_ending(s_);
    auto statements = lines(scan.body_begin, {});
    if (!statements) return std::move(statements).take_error();
    scan.statements = std::move(statements).value();
    return scan;
  }

  // The statements from `begin` to the end, the first of them in `section`.
  Result<std::vector<TomlStatement>> lines(size_t begin, TomlPath section) {
    std::vector<TomlStatement> out;
    // At most a statement a line, and some room for edits to add more.
    size_t breaks = static_cast<size_t>(std::count(s_.begin() + static_cast<ptrdiff_t>(begin), s_.end(), '\n'));
    out.reserve(breaks + breaks / 64 + 1);
    // Statements follow each other without gaps, each starting where the previous one ended, so
    // concatenating them gives back text from begin to the end.
    for (size_t i = begin; i < s_.size();) {
      TomlStatement st;
      // The scan stops at the first statement it cannot read; at_ is the offset that fail()
      // recorded there.
      if (!statement(i, section, st)) return err("unreadable TOML layout at byte " + std::to_string(at_));
      // An array header [[a]] becomes the section too, so keys after it get a's path just as keys
      // under [a] do.
      if (st.kind == TomlStatement::Kind::table_header || st.kind == TomlStatement::Kind::array_header)
        section = st.path;
      i = st.end;
      out.push_back(std::move(st));
    }
    return out;
  }

 private:
  // Past the end this reads as '\0', so lookahead such as at(i + 1) needs no bounds check.
  char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  // Always false, so a check can record the offset and fail in one return; callers that return
  // npos use it with the comma operator.
  bool fail(size_t i) {
    at_ = i;
    return false;
  }
  size_t skip_blanks(size_t i) const {
    while (at(i) == ' ' || at(i) == '\t') ++i;
    return i;
  }
  // Blanks, line breaks and comments, as arrays and inline tables allow.
  size_t skip_space(size_t i) const {
    for (;;) {
      char c = at(i);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i;
      } else if (c == '#') {
        while (i < s_.size() && s_[i] != '\n' && s_[i] != '\r') ++i;
      } else {
        return i;
      }
    }
  }

  // The rest of a statement's last line: blanks, a comment, the line break.
  bool line_end(size_t i, size_t& end) {
    i = skip_blanks(i);
    if (at(i) == '#')
      while (i < s_.size() && s_[i] != '\n' && s_[i] != '\r') ++i;
    // A lone '\r', or any other text after the value or header, fails; on the last line the
    // statement may end without a line break.
    if (at(i) == '\r' && at(i + 1) == '\n') {
      end = i + 2;
    } else if (at(i) == '\n') {
      end = i + 1;
    } else if (i >= s_.size()) {
      end = i;
    } else {
      return fail(i);
    }
    return true;
  }

  bool statement(size_t i, const TomlPath& section, TomlStatement& st) {
    st.begin = i;
    st.indent_end = skip_blanks(i);
    size_t j = st.indent_end;
    char c = at(j);
    // A line of only blanks, a comment line, and indentation that runs to the end of the text are
    // each one statement, ended by line_end.
    if (c == '\n' || c == '\r' || c == '#' || j >= s_.size()) {
      st.kind = c == '#' ? TomlStatement::Kind::comment : TomlStatement::Kind::blank;
      return line_end(j, st.end);
    }
    if (c == '[') {
      // Header paths are absolute, so the enclosing section is not used: [[a.b]] sets path a, b
      // and must be closed by "]]" after the key.
      bool array = at(j + 1) == '[';
      st.kind = array ? TomlStatement::Kind::array_header : TomlStatement::Kind::table_header;
      std::vector<size_t> ends;
      j = key(j + (array ? 2 : 1), st.path, ends);
      if (j == npos) return false;
      j = skip_blanks(j);
      if (at(j) != ']' || (array && at(j + 1) != ']')) return fail(j);
      return line_end(j + (array ? 2 : 1), st.end);
    }
    st.kind = TomlStatement::Kind::key_value;
    st.path = section;
    st.section_parts = section.size();
    // The key's parts are appended after the section's: under [server], host.name = 1 gives path
    // server, host, name with section_parts 1, and part_ends holds where host and name end as
    // written.
    st.key_begin = j;
    j = key(j, st.path, st.part_ends);
    if (j == npos) return false;
    st.key_end = j;
    j = skip_blanks(j);
    if (at(j) != '=') return fail(j);
    // The value span starts after the blanks following '=' and ends before any blanks or comment
    // after the value.
    st.value_begin = skip_blanks(j + 1);
    st.value_end = value(st.value_begin);
    if (st.value_end == npos) return false;
    return line_end(st.value_end, st.end);
  }

  static constexpr size_t npos = std::string_view::npos;

  // A dotted key starting at i (blanks allowed around the dots); appends the
  // decoded parts and the end of each as written. Gives the end of the key.
  size_t key(size_t i, TomlPath& parts, std::vector<size_t>& ends) {
    for (;;) {
      i = skip_blanks(i);
      std::string part;
      char c = at(i);
      if (c == '"') {
        i = basic_key(i, part);
        if (i == npos) return npos;
      } else if (c == '\'') {
        size_t close = s_.find('\'', i + 1);
        if (close == npos) return fail(i), npos;
        part = std::string(s_.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        size_t start = i;
        while (i < s_.size() && !std::strchr(" \t=.[]#\r\n\"',{}", s_[i])) ++i;
        if (i == start) return fail(i), npos;
        part = std::string(s_.substr(start, i - start));
      }
      parts.push_back(std::move(part));
      ends.push_back(i);
      size_t after = skip_blanks(i);
      // Blanks then a dot continue the key; otherwise the end given is right after the last part,
      // before the blanks.
      if (at(after) != '.') return i;
      i = after + 1;
    }
  }

  // A quoted basic-string key, decoded.
  size_t basic_key(size_t i, std::string& out) {
    ++i;
    while (at(i) != '"') {
      // A key with no closing quote fails at the end of the text.
      if (i >= s_.size()) return fail(i), npos;
      if (s_[i] != '\\') {
        out.push_back(s_[i++]);
        continue;
      }
      char e = at(i + 1);
      i += 2;
      size_t digits = 0;
      // clang-format off
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case 'e': out.push_back('\x1B'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': digits = 2; break;
        case 'u': digits = 4; break;
        case 'U': digits = 8; break;
        default: return fail(i - 1), npos;
      }
      // clang-format on
      if (digits) {
        char32_t cp = 0;
        for (size_t k = 0; k < digits; ++k, ++i) {
          if (!ascii_hex_digit(at(i))) return fail(i), npos;
          cp = cp * 16 + static_cast<char32_t>(hex_digit_value(at(i)));
        }
        append_utf8(out, cp);
      }
    }
    // Past the closing quote.
    return i + 1;
  }

  // The end of the items after the opening bracket at i, up to `close`:
  // `item(i)` gives the end of the one at i (npos: failed), commas between.
  template <class Item>
  size_t separated(size_t i, char close, Item&& item) {
    // Comments and line breaks may stand anywhere between items, and a comma before the close is
    // accepted, so [1, 2,] ends after ']' and [] ends at once.
    i = skip_space(i + 1);
    while (at(i) != close) {
      i = item(i);
      if (i == npos) return npos;
      i = skip_space(i);
      if (at(i) == ',')
        i = skip_space(i + 1);
      else if (at(i) != close)
        return fail(i), npos;
    }
    return i + 1;
  }

  // The end of the value starting at i.
  size_t value(size_t i) {
    // Only the end is found: arrays recurse through value, an inline table's keys are read and
    // dropped, and numbers, booleans and dates are a bare run up to a blank, comma, bracket, brace
    // or '#'.
    char c = at(i);
    if (c == '"' || c == '\'') return quoted(i);
    if (c == '[') return separated(i, ']', [&](size_t at_item) { return value(at_item); });
    if (c == '{')
      return separated(i, '}', [&](size_t at_item) {
        TomlPath ignored;
        std::vector<size_t> ends;
        size_t j = key(at_item, ignored, ends);
        if (j == npos) return npos;
        j = skip_blanks(j);
        if (at(j) != '=') return fail(j), npos;
        return value(skip_blanks(j + 1));
      });
    size_t start = i;
    i = bare(i);
    if (i == start) return fail(i), npos;
    // A date and a time may be separated by one space.
    bool date = i - start == 10 && s_[start + 4] == '-' && s_[start + 7] == '-';
    // For 1979-05-27 07:32:00 the first run is 10 bytes with '-' at 4 and 7, and the space, two
    // digits and ':' after it extend the run through the time.
    if (date && at(i) == ' ' && ascii_digit(at(i + 1)) && ascii_digit(at(i + 2)) && at(i + 3) == ':') i = bare(i + 1);
    return i;
  }

  size_t bare(size_t i) const {
    while (i < s_.size() && !std::strchr(" \t\r\n,]}#", s_[i])) ++i;
    return i;
  }

  // Covers basic and literal strings, one-line and multi-line; only basic strings skip a backslash
  // and the byte after it, so an escaped quote does not close them.
  size_t quoted(size_t i) {
    char q = s_[i];
    bool basic = q == '"';
    if (at(i + 1) == q && at(i + 2) == q) {
      // Multi-line: up to two more quotes may end the content before the closing three.
      for (i += 3; i < s_.size();) {
        if (basic && s_[i] == '\\') {
          i += 2;
        } else if (s_[i] == q && at(i + 1) == q && at(i + 2) == q) {
          size_t run = 3;
          while (run < 5 && at(i + run) == q) ++run;
          return i + run;
        } else {
          ++i;
        }
      }
      return fail(i), npos;
    }
    for (++i; i < s_.size(); ++i) {
      if (basic && s_[i] == '\\')
        ++i;
      else if (s_[i] == q)
        return i + 1;
      else if (s_[i] == '\n')
        break;
    }
    // A one-line string that meets a line break or the end of the text fails there.
    return fail(i), npos;
  }

  std::string_view s_;
  size_t at_ = 0;
};

bool is_bare_key(std::string_view key) {
  // Only ASCII letters, digits, '_' and '-' make a bare key; an empty key must be quoted.
  if (key.empty()) return false;
  for (char c : key)
    if (!(ascii_alpha(c) || ascii_digit(c) || c == '_' || c == '-')) return false;
  return true;
}

// TOML basic strings take JSON's escapes; DEL, which JSON leaves as it is,
// must be escaped too. The text is valid UTF-8 here.
std::string basic_string(std::string_view text) {
  std::string json = json_string(text);
  std::string out;
  for (char c : json) {
    if (c == '\x7F')
      out += "\\u007f";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace

Result<TomlScan> scan_toml(std::string_view text) { return Scanner(text).run(); }

Result<std::vector<TomlStatement>> scan_toml_lines(std::string_view text, size_t begin, size_t end, TomlPath section) {
  // Cutting the view at end makes the scan stop there while offsets still count in text; begin and
  // section must be those of a line start.
  return Scanner(text.substr(0, end)).lines(begin, std::move(section));
}

std::string toml_line_ending(std::string_view text) {
  // Only the first '\n' decides: "a=1\r\nb=2\n" gives "\r\n", and a first line ending in a bare
  // '\n' gives "\n" whatever later lines use.
  size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string toml_key_text(std::string_view key) {
  // A key with any other byte, such as a space or a dot, is written quoted so it stays one part.
  if (is_bare_key(key)) return std::string(key);
  return basic_string(key);
}

std::string toml_path_text(const TomlPath& path) {
  std::string out;
  for (const auto& part : path) {
    // Each part is quoted on its own as needed, so a part holding a dot stays one part of the
    // path.
    if (!out.empty()) out.push_back('.');
    out += toml_key_text(part);
  }
  return out;
}

Result<std::string> toml_string_text(std::string_view value) {
  // Checked first, since basic_string expects valid UTF-8.
  if (!is_valid_utf8(value)) return err("a TOML string must be valid UTF-8");
  return basic_string(value);
}

}  // namespace tessary
