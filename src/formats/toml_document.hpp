// A Codex-style config.toml held as its own text: read through toml++ and
// edited in place, so every byte outside an edit stays as it was (comments,
// blank lines, key order, quoting, CRLF, a byte order mark, a missing final
// line break). New values are written as escaped basic strings, so no value
// can add a key.
//
// Edits come in steps: each edit changes the text and the document's own
// index of it (what kind() and string_at() answer follows at once), and
// validate() ends the step by reading the whole text once. A step costs one
// read of the document however many edits it makes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "formats/toml_scan.hpp"

namespace tessary {

// What a key path names. Quoted and dotted keys count by their decoded path.
enum class TomlKind {
  absent,
  header_table,     // [a.b], and the root
  dotted_table,     // made by dotted keys: a.b.c = 1 makes a and a.b dotted tables
  implicit_table,   // only named on the way to a deeper header: [a.b] makes a implicit
  inline_table,     // a = { ... }, and every table inside one
  array_of_tables,  // [[a]]: not a table
  string,
  other_value,  // any other value, a plain array included
};

// A header, dotted or implicit table (an inline table or an array of tables is not).
bool is_standard_table(TomlKind kind);

enum class TomlTableStyle {
  header,    // gets its own [path] line
  implicit,  // no line of its own: it shows only through what is added under it
};

// Whether the text reads as TOML.
bool toml_text_reads(std::string_view text);

class TomlDocument {
 public:
  // Fails with "invalid TOML at line {L} column {C}" (no excerpt of the text).
  static Result<TomlDocument> parse(std::string text);
  // The same for a caller that asks and edits only under the root keys
  // `roots`: only the part of the text that can hold them (the root table's
  // own lines, and the sections of tables under them) is read now, and the
  // rest with the whole edited text at validate(). A large file of other
  // tables is then read once. A text that does not read as TOML outside that
  // part fails only at validate() (or at an edit it makes fail): a caller that
  // must tell such a text from an edit asks toml_text_reads.
  static Result<TomlDocument> parse_roots(std::string text, const std::vector<std::string>& roots);

  TomlDocument(TomlDocument&&) noexcept;
  TomlDocument& operator=(TomlDocument&&) noexcept;
  ~TomlDocument();

  // The document as text: the original bytes with the edits applied. Write
  // it out only after validate().
  const std::string& text() const;

  // A path through a value or an array of tables names nothing (absent).
  TomlKind kind(const TomlPath& path) const;
  std::optional<std::string> string_at(const TomlPath& path) const;
  std::optional<int64_t> integer_at(const TomlPath& path) const;

  // Sets a key. An existing key/value keeps its place, its key text and its
  // trailing comment; an existing table at the path is removed first. A new
  // key goes after the last key/value of its table (dotted tables get the
  // same dotted prefix), before trailing comments, blank lines and
  // sub-table headers; a missing table is created with a header. Fails
  // when a part of the path on the way is not a standard table, or is inside
  // an inline table.
  Result<void> set_string(const TomlPath& path, std::string_view value);
  Result<void> set_bool(const TomlPath& path, bool value);
  Result<void> set_integer(const TomlPath& path, int64_t value);

  // Removes the key or the whole table at the path: its header sections,
  // its sub-table sections, dotted keys under it, or its inline table.
  // Comments above a removed part stay. Nothing to remove is no failure.
  Result<void> remove(const TomlPath& path);

  // Creates a table when the path names nothing; a standard table there is
  // left as it is; anything else fails. A header table goes after the last
  // section of its parent's tables, or else at the end of the document.
  Result<void> add_table(const TomlPath& path, TomlTableStyle style);

  // Ends a step: the edited text is read as a whole, as Codex reads it, and
  // from then on kind() and string_at() answer from that reading. A text
  // that would not read fails with "the TOML edit would leave an unreadable
  // document" and the document is again what it was before the step. Without
  // edits since the last step there is nothing to read, but for the whole of
  // a text read in part (parse_roots), which its first validate() reads.
  Result<void> validate();

 private:
  struct Impl;
  explicit TomlDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary
