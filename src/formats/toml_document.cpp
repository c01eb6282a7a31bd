#include "formats/toml_document.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "formats/toml_config.hpp"
#include "core/text.hpp"

namespace tessary {

namespace {

using Kind = TomlStatement::Kind;
constexpr size_t none = static_cast<size_t>(-1);

bool starts_with(const TomlPath& path, const TomlPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

TomlPath parent_of(const TomlPath& path) { return TomlPath(path.begin(), path.end() - 1); }

bool is_header(const TomlStatement& st) {
  return st.kind == Kind::table_header || st.kind == Kind::array_header;
}

}  // namespace

bool is_standard_table(TomlKind kind) {
  return kind == TomlKind::header_table || kind == TomlKind::dotted_table || kind == TomlKind::implicit_table;
}

struct TomlDocument::Impl {
  std::string text;
  TomlScan scan;
  toml::table root;
  std::set<TomlPath> headers, arrays, dotted;
  std::vector<TomlPath> pending;  // implicit tables with nothing under them yet

  // Takes `next` as the document when it is valid TOML.
  Result<void> load(std::string next) {
    toml::parse_result parsed = toml::parse(std::string_view(next));
    if (!parsed) {
      const auto& begin = parsed.error().source().begin;
      return err(fill("invalid TOML at line {} column {}",
                      {std::to_string(begin.line), std::to_string(begin.column)}));
    }
    auto scanned = scan_toml(next);
    if (!scanned) return std::move(scanned).take_error();
    root = std::move(parsed).table();
    scan = std::move(*scanned);
    text = std::move(next);
    headers.clear();
    arrays.clear();
    dotted.clear();
    for (const auto& st : scan.statements) {
      if (st.kind == Kind::table_header) headers.insert(st.path);
      if (st.kind == Kind::array_header) arrays.insert(st.path);
      if (st.kind == Kind::key_value)
        for (size_t n = st.section_parts + 1; n < st.path.size(); ++n)
          dotted.insert(TomlPath(st.path.begin(), st.path.begin() + static_cast<ptrdiff_t>(n)));
    }
    return Ok{};
  }

  // An edit's result; one that would not read back is a fault of the editor.
  Result<void> commit(std::string next) {
    auto loaded = load(std::move(next));
    if (!loaded) return err("the TOML edit would leave an unreadable document");
    return Ok{};
  }

  const toml::node* find(const TomlPath& path, bool& inside_inline) const {
    const toml::node* node = &root;
    inside_inline = false;
    for (const auto& part : path) {
      const toml::table* table = node->as_table();
      if (!table) return nullptr;
      if (table->is_inline()) inside_inline = true;
      node = table->get(part);
      if (!node) return nullptr;
    }
    return node;
  }

  TomlKind kind(const TomlPath& path) const {
    if (path.empty()) return TomlKind::header_table;
    bool inside_inline;
    const toml::node* node = find(path, inside_inline);
    if (!node) {
      for (const auto& p : pending)
        if (starts_with(p, path)) return TomlKind::implicit_table;
      return TomlKind::absent;
    }
    if (const toml::table* table = node->as_table()) {
      if (inside_inline || table->is_inline()) return TomlKind::inline_table;
      if (headers.count(path)) return TomlKind::header_table;
      if (dotted.count(path)) return TomlKind::dotted_table;
      return TomlKind::implicit_table;
    }
    if (node->is_array()) return arrays.count(path) ? TomlKind::array_of_tables : TomlKind::other_value;
    if (node->is_string()) return TomlKind::string;
    return TomlKind::other_value;
  }

  // Every part on the way to `path` must be a standard table or absent.
  Result<void> check_way(const TomlPath& path) const {
    for (size_t n = 1; n < path.size(); ++n) {
      TomlPath prefix(path.begin(), path.begin() + static_cast<ptrdiff_t>(n));
      TomlKind k = kind(prefix);
      if (k == TomlKind::absent) break;
      if (k == TomlKind::inline_table) return err(toml_path_text(prefix) + " is an inline table");
      if (!is_standard_table(k)) return err(toml_path_text(prefix) + " is not a table");
    }
    return Ok{};
  }

  const std::vector<TomlStatement>& statements() const { return scan.statements; }

  // The statements of a header's section (after it, up to the next header);
  // `header` none for the root's.
  std::pair<size_t, size_t> section(size_t header) const {
    const auto& sts = statements();
    size_t first = header == none ? 0 : header + 1;
    size_t last = first;
    while (last < sts.size() && !is_header(sts[last])) ++last;
    return {first, last};
  }

  size_t last_key_value(std::pair<size_t, size_t> range) const {
    for (size_t i = range.second; i > range.first; --i)
      if (statements()[i - 1].kind == Kind::key_value) return i - 1;
    return none;
  }

  // Where a section's own content ends: after its last key/value, or after
  // its header; comments and blank lines after that lead to what follows.
  size_t content_end(size_t header) const {
    size_t kv = last_key_value(section(header));
    if (kv != none) return statements()[kv].end;
    return header == none ? scan.body_begin : statements()[header].end;
  }

  size_t find_header(const TomlPath& path) const {
    const auto& sts = statements();
    for (size_t i = 0; i < sts.size(); ++i)
      if (sts[i].kind == Kind::table_header && sts[i].path == path) return i;
    return none;
  }

  // Whether the line before `pos` is blank (or there is none).
  bool blank_before(size_t pos) const {
    if (pos <= scan.body_begin) return true;
    for (const auto& st : statements())
      if (st.end == pos) return st.kind == Kind::blank;
    return false;
  }

  bool ends_with_line_break() const { return !text.empty() && text.back() == '\n'; }

  // Inserts whole lines at a line start. At the end of a text without a
  // final line break the lines go after a new one and the text still ends
  // without one.
  Result<void> insert_lines(size_t pos, const std::vector<std::string>& lines) {
    const std::string& eol = scan.line_ending;
    std::string block;
    for (const auto& line : lines) block += line + eol;
    std::string next = text;
    if (pos == text.size() && pos > scan.body_begin && !ends_with_line_break()) {
      block.resize(block.size() - eol.size());
      next.insert(pos, eol + block);
    } else {
      next.insert(pos, block);
    }
    return commit(std::move(next));
  }

  Result<void> add_header_table(const TomlPath& path) {
    TomlPath parent = parent_of(path);
    size_t pos = text.size();
    if (!parent.empty()) {
      const auto& sts = statements();
      for (size_t i = sts.size(); i > 0; --i) {
        if (is_header(sts[i - 1]) && starts_with(sts[i - 1].path, parent)) {
          pos = content_end(i - 1);
          break;
        }
      }
    }
    std::vector<std::string> lines;
    if (!blank_before(pos)) lines.push_back("");
    lines.push_back("[" + toml_path_text(path) + "]");
    return insert_lines(pos, lines);
  }

  // An implicit table gets its header before its first sub-table's section
  // (and the comments right above that).
  Result<void> give_header(const TomlPath& path) {
    const auto& sts = statements();
    size_t first = none;
    for (size_t i = 0; i < sts.size() && first == none; ++i)
      if (is_header(sts[i]) && starts_with(sts[i].path, path)) first = i;
    if (first == none) return add_header_table(path);
    while (first > 0 && sts[first - 1].kind == Kind::comment) --first;
    size_t pos = sts[first].begin;
    std::vector<std::string> lines;
    if (!blank_before(pos)) lines.push_back("");
    lines.push_back("[" + toml_path_text(path) + "]");
    lines.push_back("");
    return insert_lines(pos, lines);
  }

  Result<void> insert_key(const TomlPath& path, const std::string& literal) {
    TomlPath parent = parent_of(path);
    TomlKind pk = kind(parent);
    if (pk == TomlKind::absent || (pk == TomlKind::implicit_table && !find_any(parent))) {
      auto added = add_header_table(parent);
      if (!added) return added;
      pk = TomlKind::header_table;
    } else if (pk == TomlKind::implicit_table) {
      auto given = give_header(parent);
      if (!given) return given;
      pk = TomlKind::header_table;
    }
    const auto& sts = statements();
    if (pk == TomlKind::dotted_table) {
      // Beside the last key/value that spells out this table, with its prefix.
      for (size_t i = sts.size(); i > 0; --i) {
        const auto& st = sts[i - 1];
        if (st.kind != Kind::key_value || st.section_parts >= parent.size() || !starts_with(st.path, parent))
          continue;
        size_t prefix_end = st.part_ends[parent.size() - st.section_parts - 1];
        std::string key = text.substr(st.key_begin, prefix_end - st.key_begin) + "." + toml_key_text(path.back());
        return insert_lines(st.end, {text.substr(st.begin, st.indent_end - st.begin) + key + " = " + literal});
      }
      return err("cannot place a key in " + toml_path_text(parent));
    }
    size_t header = parent.empty() ? none : find_header(parent);
    if (!parent.empty() && header == none) return err("cannot place a key in " + toml_path_text(parent));
    size_t kv = last_key_value(section(header));
    std::string indent = kv == none ? "" : text.substr(sts[kv].begin, sts[kv].indent_end - sts[kv].begin);
    return insert_lines(content_end(header), {indent + toml_key_text(path.back()) + " = " + literal});
  }

  // Whether the parsed document holds the path (a pending table does not).
  bool find_any(const TomlPath& path) const {
    bool inside_inline;
    return path.empty() || find(path, inside_inline) != nullptr;
  }

  Result<void> set_literal(const TomlPath& path, const std::string& literal) {
    if (path.empty()) return err("an empty key path");
    auto way = check_way(path);
    if (!way) return way;
    TomlKind k = kind(path);
    if (k == TomlKind::string || k == TomlKind::other_value || k == TomlKind::inline_table) {
      for (const auto& st : statements()) {
        if (st.kind == Kind::key_value && st.path == path) {
          std::string next = text;
          next.replace(st.value_begin, st.value_end - st.value_begin, literal);
          return commit(std::move(next));
        }
      }
      return err("cannot find the key " + toml_path_text(path));
    }
    if (k != TomlKind::absent) {
      auto removed = remove(path);
      if (!removed) return removed;
    }
    return insert_key(path, literal);
  }

  Result<void> remove(const TomlPath& path) {
    if (path.empty()) return err("an empty key path");
    std::erase_if(pending, [&](const TomlPath& p) { return starts_with(p, path); });
    if (kind(path) == TomlKind::absent) return Ok{};
    auto way = check_way(path);
    if (!way) return way;
    const auto& sts = statements();
    std::vector<std::pair<size_t, size_t>> cuts;
    for (size_t i = 0; i < sts.size(); ++i) {
      const auto& st = sts[i];
      if (!starts_with(st.path, path)) continue;
      if (st.kind == Kind::key_value) cuts.push_back({st.begin, st.end});
      if (is_header(st)) cuts.push_back({st.begin, content_end(i)});
    }
    // Widening one cut can make it touch the next, and a merged cut that
    // reaches the end may take the blank lines before it: repeat until stable.
    std::vector<std::pair<size_t, size_t>> merged = merge(std::move(cuts));
    for (;;) {
      auto widened = merged;
      for (auto& cut : widened) tidy(cut);
      widened = merge(std::move(widened));
      if (widened == merged) break;
      merged = std::move(widened);
    }
    // A text without a final line break keeps none: the cut at the end takes
    // the line break before it.
    if (!merged.empty() && merged.back().second == text.size() && !ends_with_line_break() &&
        merged.back().first > scan.body_begin) {
      size_t& first = merged.back().first;
      first -= first >= 2 && text.compare(first - 2, 2, "\r\n") == 0 ? 2 : 1;
    }
    std::string next;
    size_t from = 0;
    for (const auto& [begin, end] : merged) {
      next.append(text, from, begin - from);
      from = end;
    }
    next.append(text, from, std::string::npos);
    return commit(std::move(next));
  }

  static std::vector<std::pair<size_t, size_t>> merge(std::vector<std::pair<size_t, size_t>> cuts) {
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (auto cut : cuts) {
      if (!merged.empty() && cut.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, cut.second);
      } else {
        merged.push_back(cut);
      }
    }
    return merged;
  }

  // Widens a cut so that no doubled blank line or trailing blank is left.
  void tidy(std::pair<size_t, size_t>& cut) const {
    const auto& sts = statements();
    if (blank_before(cut.first)) {
      for (const auto& st : sts)
        if (st.begin == cut.second && st.kind == Kind::blank) cut.second = st.end;
    }
    if (cut.second == text.size()) {
      for (size_t i = sts.size(); i > 0; --i)
        if (sts[i - 1].end == cut.first && sts[i - 1].kind == Kind::blank) cut.first = sts[i - 1].begin;
    }
  }
};

TomlDocument::TomlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

Result<TomlDocument> TomlDocument::parse(std::string text) {
  auto impl = std::make_unique<Impl>();
  auto loaded = impl->load(std::move(text));
  if (!loaded) return std::move(loaded).take_error();
  return TomlDocument(std::move(impl));
}

const std::string& TomlDocument::text() const { return impl_->text; }

TomlKind TomlDocument::kind(const TomlPath& path) const { return impl_->kind(path); }

std::optional<std::string> TomlDocument::string_at(const TomlPath& path) const {
  bool inside_inline;
  const toml::node* node = impl_->find(path, inside_inline);
  if (!node || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

Result<void> TomlDocument::set_string(const TomlPath& path, std::string_view value) {
  auto literal = toml_string_text(value);
  if (!literal) return std::move(literal).take_error();
  return impl_->set_literal(path, *literal);
}

Result<void> TomlDocument::set_bool(const TomlPath& path, bool value) {
  return impl_->set_literal(path, value ? "true" : "false");
}

Result<void> TomlDocument::remove(const TomlPath& path) { return impl_->remove(path); }

Result<void> TomlDocument::add_table(const TomlPath& path, TomlTableStyle style) {
  if (path.empty()) return Ok{};
  TomlKind k = impl_->kind(path);
  if (is_standard_table(k)) return Ok{};
  if (k != TomlKind::absent) return err(toml_path_text(path) + " is not a table");
  auto way = impl_->check_way(path);
  if (!way) return way;
  if (style == TomlTableStyle::implicit) {
    impl_->pending.push_back(path);
    return Ok{};
  }
  return impl_->add_header_table(path);
}

}  // namespace tessary
