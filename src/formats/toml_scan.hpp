// The lossless layer under the TOML editor: a TOML text split into whole-line
// statements (blank lines, comments, table headers, key/values) with their
// decoded paths and exact byte spans. Concatenating the statements gives the
// text back. It expects TOML text: what a TOML parser accepted, or the editor's
// edits of it, which the editor's step check then reads; what it cannot read
// is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tessary {

using TomlPath = std::vector<std::string>;

struct TomlStatement {
  enum class Kind { blank, comment, table_header, array_header, key_value };
  Kind kind = Kind::blank;
  size_t begin = 0;       // at the start of a line
  size_t end = 0;         // after the statement's last line break, or at the end of the text
  size_t indent_end = 0;  // end of the blanks the statement starts with
  // Headers: the table's path. Key/values: section path followed by the key's parts.
  TomlPath path;
  // Key/values: how many leading parts of `path` come from the section header.
  size_t section_parts = 0;
  // Key/values: the key as written, and where each of its parts ends in it.
  size_t key_begin = 0, key_end = 0;
  std::vector<size_t> part_ends;
  // Key/values: the value as written.
  size_t value_begin = 0, value_end = 0;
};

struct TomlScan {
  size_t body_begin = 0;    // 3 after a byte order mark, else 0
  std::string line_ending;  // the file's own: that of its first line, "\n" when it has none
  std::vector<TomlStatement> statements;
};

Result<TomlScan> scan_toml(std::string_view text);
// The statements of text[begin, end), whole lines of a larger text of which
// the first is in the table `section`; their offsets count in `text`. The
// scan sees nothing from `end` on.
Result<std::vector<TomlStatement>> scan_toml_lines(std::string_view text, size_t begin, size_t end, TomlPath section);
// The text's own line ending: that of its first line, "\n" when it has none.
std::string toml_line_ending(std::string_view text);

// A key as TOML text: bare when it can be, else an escaped basic string.
std::string toml_key_text(std::string_view key);
// A path as dotted TOML keys.
std::string toml_path_text(const TomlPath& path);
// A string value as an escaped basic string; fails on text that is not UTF-8.
Result<std::string> toml_string_text(std::string_view value);

}  // namespace tessary
