#include "formats/toml_document.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "formats/toml_config.hpp"

namespace tessary {

namespace {

using Kind = TomlStatement::Kind;
constexpr size_t none = static_cast<size_t>(-1);

bool starts_with(const TomlPath& path, const TomlPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

TomlPath parent_of(const TomlPath& path) { return TomlPath(path.begin(), path.end() - 1); }

bool is_header(const TomlStatement& st) { return st.kind == Kind::table_header || st.kind == Kind::array_header; }

constexpr std::string_view kUnreadableEdit = "the TOML edit would leave an unreadable document";

// The one place that reads TOML: every read and every check of an edited
// text goes through it.
Result<toml::table> read_toml(std::string_view text) {
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const auto& begin = parsed.error().source().begin;
    return err(fill("invalid TOML at line {} column {}", {std::to_string(begin.line), std::to_string(begin.column)}));
  }
  return std::move(parsed).table();
}

// A statement moved by `by` bytes.
void shift(TomlStatement& st, ptrdiff_t by) {
  auto move = [by](size_t& at) { at = static_cast<size_t>(static_cast<ptrdiff_t>(at) + by); };
  move(st.begin);
  move(st.end);
  move(st.indent_end);
  if (st.kind != Kind::key_value) return;
  move(st.key_begin);
  move(st.key_end);
  move(st.value_begin);
  move(st.value_end);
  for (auto& end : st.part_ends) move(end);
}

// "[a.b]". Appended into one string: GCC 12 at -O3 takes "[" + a temporary
// string for an overlapping copy and stops the build (-Werror=restrict).
std::string header_line(const TomlPath& path) {
  std::string line = "[";
  line += toml_path_text(path);
  line += ']';
  return line;
}

// A part of the text replaced: [begin, end) of the text before by `text`.
struct Change {
  size_t begin, end;
  std::string text;
};

}  // namespace

bool is_standard_table(TomlKind kind) {
  return kind == TomlKind::header_table || kind == TomlKind::dotted_table || kind == TomlKind::implicit_table;
}

struct TomlDocument::Impl {
  std::string text;
  TomlScan scan;
  // What the text means: toml++'s reading at the last step's end, with the
  // edits of this step made to it as well.
  toml::table root;
  std::vector<TomlPath> pending;  // implicit tables with nothing under them yet
  std::string spare;              // the text's other storage, which each change writes into

  // Where the step in progress began; none when nothing changed since.
  struct StepStart {
    std::string text;
    std::vector<TomlPath> pending;
  };
  std::optional<StepStart> step;

  // Called before the first change of a step, to the text or to `pending`.
  void begin_step() {
    if (!step) step = StepStart{text, pending};
  }

  // The root keys asked under, when the text is read only in part; and
  // whether the whole of it is still to be read (at the next validate()).
  std::optional<std::vector<std::string>> roots;
  bool unread = false;

  // The part of the text that can hold anything under `roots`: the root
  // table's own statements and the sections of tables under them, in order
  // and byte for byte. It reads as the whole text reads under them.
  static std::string roots_part(std::string_view text, const TomlScan& scan, const std::vector<std::string>& roots) {
    std::string part(text.substr(0, scan.body_begin));
    bool keep = true;
    for (const auto& st : scan.statements) {
      if (is_header(st))
        keep = !st.path.empty() && std::find(roots.begin(), roots.end(), st.path.front()) != roots.end();
      if (keep) part.append(text.substr(st.begin, st.end - st.begin));
    }
    return part;
  }

  // Takes `next` as the document when it is valid TOML (with `roots`, when
  // its part under them is).
  Result<void> load(std::string next) {
    if (roots) {
      auto scanned = scan_toml(next);
      if (scanned) {
        auto parsed = read_toml(roots_part(next, *scanned, *roots));
        if (parsed) return take(std::move(next), std::move(parsed).value(), std::move(*scanned), true);
      }
      // Whatever the part cannot tell, the whole text does.
    }
    auto parsed = read_toml(next);
    if (!parsed) return std::move(parsed).take_error();
    auto scanned = scan_toml(next);
    if (!scanned) return std::move(scanned).take_error();
    return take(std::move(next), std::move(parsed).value(), std::move(*scanned), false);
  }
  Result<void> take(std::string next, toml::table read, TomlScan scanned, bool read_in_part) {
    root = std::move(read);
    scan = std::move(scanned);
    text = std::move(next);
    step.reset();
    unread = read_in_part;
    return Ok{};
  }

  Result<void> validate() {
    if (!step && !unread) return Ok{};
    root = toml::table{};  // its memory serves the new reading
    auto parsed = read_toml(text);
    if (!parsed) {
      // It was read before, so it reads again.
      if (!step) {
        std::string again = text;
        (void)load(std::move(again));
      } else {
        StepStart start = std::move(*step);
        auto back = load(std::move(start.text));
        if (back) pending = std::move(start.pending);
      }
      return err(std::string(kUnreadableEdit));
    }
    root = std::move(parsed).value();
    step.reset();
    unread = false;
    return Ok{};
  }

  // How the statements name a path: as a table header, as an array of
  // tables, as a dotted table on the way to a key. One look through them
  // costs less than keeping an index of these up with every edit.
  struct Naming {
    bool header = false, array = false, dotted = false;
  };
  Naming naming(const TomlPath& path) const {
    Naming n;
    for (const auto& st : statements()) {
      if (st.kind == Kind::table_header && st.path == path) n.header = true;
      if (st.kind == Kind::array_header && st.path == path) n.array = true;
      if (st.kind == Kind::key_value && st.section_parts < path.size() && path.size() < st.path.size() &&
          starts_with(st.path, path))
        n.dotted = true;
    }
    return n;
  }

  // The first statement ending after `pos`, and the first beginning at or after it.
  size_t first_ending_after(size_t pos) const {
    const auto& sts = statements();
    return static_cast<size_t>(
        std::upper_bound(sts.begin(), sts.end(), pos, [](size_t p, const TomlStatement& st) { return p < st.end; }) -
        sts.begin());
  }
  size_t first_beginning_at(size_t pos) const {
    const auto& sts = statements();
    return static_cast<size_t>(
        std::lower_bound(sts.begin(), sts.end(), pos, [](const TomlStatement& st, size_t p) { return st.begin < p; }) -
        sts.begin());
  }

  // Makes the changes (in text order, apart from each other) and brings the
  // index along: only the statements they touch are scanned again, the rest
  // move. Fails, changing nothing, when the result would not scan.
  Result<void> change(const std::vector<Change>& changes) {
    std::string& next = spare;
    next.clear();
    size_t from = 0;
    for (const auto& c : changes) {
      next.append(text, from, c.begin - from);
      next += c.text;
      from = c.end;
    }
    next.append(text, from, std::string::npos);

    // The statements each change touches, [first, last), as spans of the old
    // text; changes touching the same statements make one region.
    struct Region {
      size_t first, last, begin, end;
      ptrdiff_t shift_before, shift;
    };
    const auto& old_sts = statements();
    std::vector<Region> regions;
    ptrdiff_t total = 0;
    for (const auto& c : changes) {
      size_t first = first_ending_after(c.begin);
      // At the end of a text without a final line break, the last line is open.
      if (first == old_sts.size() && first > 0 && c.begin == text.size() && !ends_with_line_break()) --first;
      size_t last = std::max(first, first_beginning_at(c.end));
      size_t begin = first < last ? old_sts[first].begin : c.begin;
      size_t end = first < last ? std::max(old_sts[last - 1].end, c.end) : c.end;
      ptrdiff_t by = static_cast<ptrdiff_t>(c.text.size()) - static_cast<ptrdiff_t>(c.end - c.begin);
      if (!regions.empty() && regions.back().end > begin) {
        Region& r = regions.back();
        r.last = std::max(r.last, last);
        r.end = std::max(r.end, end);
        r.shift += by;
      } else {
        regions.push_back({first, last, begin, end, total, by});
      }
      total += by;
    }

    // Each region is scanned again in the table it now starts in; nothing
    // changes before all of them scanned.
    std::vector<TomlStatement>& sts = scan.statements;
    std::vector<std::vector<TomlStatement>> fresh(regions.size());
    const TomlPath root_section;
    const TomlPath* section = &root_section;
    bool whole = false;  // the index has to be made again from the whole text
    size_t j = 0;
    for (size_t n = 0; n < regions.size() && !whole; ++n) {
      const Region& r = regions[n];
      for (; j < r.first; ++j)
        if (is_header(sts[j])) section = &sts[j].path;
      size_t begin = static_cast<size_t>(static_cast<ptrdiff_t>(r.begin) + r.shift_before);
      size_t end = static_cast<size_t>(static_cast<ptrdiff_t>(r.end) + r.shift_before + r.shift);
      auto scanned = scan_toml_lines(next, begin, end, *section);
      // What follows must start a line, or the region's last statement may go on.
      if (!scanned || (end > begin && end < next.size() && next[end - 1] != '\n')) {
        whole = true;
        break;
      }
      fresh[n] = std::move(scanned).value();
      for (const auto& st : fresh[n])
        if (is_header(st)) section = &st.path;
      j = r.last;
      // The key/values after the region were read in the table before it:
      // a region that ends in another table would move them.
      size_t stop = n + 1 < regions.size() ? regions[n + 1].first : sts.size();
      for (size_t k = j; k < stop; ++k) {
        const TomlStatement& st = sts[k];
        if (st.kind == Kind::blank || st.kind == Kind::comment) continue;
        if (st.kind == Kind::key_value) whole = section->size() != st.section_parts || !starts_with(st.path, *section);
        break;
      }
    }

    if (whole) {
      auto scanned = scan_toml(next);
      if (!scanned) return err(std::string(kUnreadableEdit));
      scan = std::move(*scanned);
    } else {
      // In place: room first for the most the regions grow by on the way,
      // so that no statement is written over before it has moved.
      ptrdiff_t grown = 0, room = 0;
      for (size_t n = 0; n < regions.size(); ++n) {
        const Region& r = regions[n];
        grown += static_cast<ptrdiff_t>(fresh[n].size()) - static_cast<ptrdiff_t>(r.last - r.first);
        room = std::max(room, grown);
      }
      size_t old_size = sts.size(), first = regions.front().first;
      sts.insert(sts.begin() + static_cast<ptrdiff_t>(first), static_cast<size_t>(room), TomlStatement{});
      size_t at = first;  // where the next statement goes
      auto keep = [&](size_t k, ptrdiff_t by) {
        size_t from = k + static_cast<size_t>(room);
        shift(sts[from], by);
        if (from != at) sts[at] = std::move(sts[from]);
        ++at;
      };
      j = first;
      for (size_t n = 0; n < regions.size(); ++n) {
        const Region& r = regions[n];
        for (; j < r.first; ++j) keep(j, r.shift_before);
        j = r.last;
        for (auto& st : fresh[n]) sts[at++] = std::move(st);
      }
      for (; j < old_size; ++j) keep(j, total);
      sts.resize(at);
      scan.line_ending = toml_line_ending(next);
    }
    begin_step();
    text.swap(next);
    return Ok{};
  }

  // The table at `path` in the tree, made (with the tables on the way) when
  // missing; a name is read back from its written form, so ill-formed UTF-8
  // turns into U+FFFD.
  toml::table* tree_table(const TomlPath& path) {
    toml::table* table = &root;
    for (const auto& part : path) {
      toml::node* node = table->get(part);
      if (!node) node = &table->insert(to_valid_utf8(part), toml::table{}).first->second;
      table = node->as_table();
      if (!table) return nullptr;
    }
    return table;
  }

  template <typename Value>
  void tree_set(const TomlPath& path, Value&& value) {
    if (toml::table* table = tree_table(parent_of(path)))
      table->insert_or_assign(to_valid_utf8(path.back()), std::forward<Value>(value));
  }

  // Erases the path from the tree, and the tables on the way that nothing
  // names any more: a table that only a removed part made goes with it.
  void tree_erase(TomlPath path) {
    for (; !path.empty(); path.pop_back()) {
      toml::table* table = &root;
      for (size_t i = 0; i + 1 < path.size() && table; ++i) {
        toml::node* next = table->get(path[i]);
        table = next ? next->as_table() : nullptr;
      }
      if (!table) return;
      table->erase(path.back());
      TomlPath parent = parent_of(path);
      if (parent.empty() || table->is_inline() || !table->empty()) return;
      Naming named = naming(parent);
      if (named.header || named.dotted) return;
    }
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
      Naming named = naming(path);
      if (named.header) return TomlKind::header_table;
      if (named.dotted) return TomlKind::dotted_table;
      return TomlKind::implicit_table;
    }
    if (node->is_array()) return naming(path).array ? TomlKind::array_of_tables : TomlKind::other_value;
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
    size_t i = first_ending_after(pos - 1);
    return i < statements().size() && statements()[i].end == pos && statements()[i].kind == Kind::blank;
  }

  bool ends_with_line_break() const { return !text.empty() && text.back() == '\n'; }

  // Inserts whole lines at a line start. At the end of a text without a
  // final line break the lines go after a new one and the text still ends
  // without one.
  Result<void> insert_lines(size_t pos, const std::vector<std::string>& lines) {
    const std::string& eol = scan.line_ending;
    std::string block;
    for (const auto& line : lines) block += line + eol;
    if (pos == text.size() && pos > scan.body_begin && !ends_with_line_break()) {
      block.resize(block.size() - eol.size());
      block.insert(0, eol);
    }
    return change({{pos, pos, std::move(block)}});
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
    lines.push_back(header_line(path));
    auto inserted = insert_lines(pos, lines);
    if (inserted) tree_table(path);
    return inserted;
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
    lines.push_back(header_line(path));
    lines.push_back("");
    return insert_lines(pos, lines);
  }

  template <typename Value>
  Result<void> insert_key(const TomlPath& path, const std::string& literal, const Value& value) {
    auto inserted = insert_key_line(path, literal);
    if (inserted) tree_set(path, value);
    return inserted;
  }

  Result<void> insert_key_line(const TomlPath& path, const std::string& literal) {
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
        if (st.kind != Kind::key_value || st.section_parts >= parent.size() || !starts_with(st.path, parent)) continue;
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

  // Sets the key to `literal`, which reads as `value`.
  template <typename Value>
  Result<void> set_literal(const TomlPath& path, const std::string& literal, const Value& value) {
    if (path.empty()) return err("an empty key path");
    auto way = check_way(path);
    if (!way) return way;
    TomlKind k = kind(path);
    if (k == TomlKind::string || k == TomlKind::other_value || k == TomlKind::inline_table) {
      for (const auto& st : statements()) {
        if (st.kind == Kind::key_value && st.path == path) {
          auto changed = change({{st.value_begin, st.value_end, literal}});
          if (changed) tree_set(path, value);
          return changed;
        }
      }
      return err("cannot find the key " + toml_path_text(path));
    }
    if (k != TomlKind::absent) {
      auto removed = remove(path);
      if (!removed) return removed;
    }
    return insert_key(path, literal, value);
  }

  Result<void> remove(const TomlPath& path) {
    if (path.empty()) return err("an empty key path");
    auto under = [&](const TomlPath& p) { return starts_with(p, path); };
    if (std::any_of(pending.begin(), pending.end(), under)) {
      begin_step();
      std::erase_if(pending, under);
    }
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
    std::vector<Change> cuts_made;
    for (const auto& [begin, end] : merged) cuts_made.push_back({begin, end, {}});
    auto changed = change(cuts_made);
    if (changed) tree_erase(path);
    return changed;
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

  // Widens a cut over the blank lines after it (when a blank line or the
  // start is before it) and, when it reaches the end, over the blank lines
  // before it, so that no doubled blank line or trailing blank is left.
  void tidy(std::pair<size_t, size_t>& cut) const {
    const auto& sts = statements();
    if (blank_before(cut.first)) {
      for (size_t i = first_beginning_at(cut.second);
           i < sts.size() && sts[i].begin == cut.second && sts[i].kind == Kind::blank; ++i)
        cut.second = sts[i].end;
    }
    if (cut.second == text.size()) {
      for (size_t i = first_ending_after(cut.first); i > 0; --i) {
        if (sts[i - 1].end != cut.first || sts[i - 1].kind != Kind::blank) break;
        cut.first = sts[i - 1].begin;
      }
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

Result<TomlDocument> TomlDocument::parse_roots(std::string text, const std::vector<std::string>& roots) {
  auto impl = std::make_unique<Impl>();
  impl->roots = roots;
  auto loaded = impl->load(std::move(text));
  if (!loaded) return std::move(loaded).take_error();
  return TomlDocument(std::move(impl));
}

bool toml_text_reads(std::string_view text) { return read_toml(text).ok(); }

const std::string& TomlDocument::text() const { return impl_->text; }

TomlKind TomlDocument::kind(const TomlPath& path) const { return impl_->kind(path); }

std::optional<std::string> TomlDocument::string_at(const TomlPath& path) const {
  bool inside_inline;
  const toml::node* node = impl_->find(path, inside_inline);
  if (!node || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

std::optional<int64_t> TomlDocument::integer_at(const TomlPath& path) const {
  bool inside_inline;
  const toml::node* node = impl_->find(path, inside_inline);
  if (!node || !node->is_integer()) return std::nullopt;
  return node->as_integer()->get();
}

Result<void> TomlDocument::set_string(const TomlPath& path, std::string_view value) {
  auto literal = toml_string_text(value);
  if (!literal) return std::move(literal).take_error();
  return impl_->set_literal(path, *literal, std::string(value));
}

Result<void> TomlDocument::set_bool(const TomlPath& path, bool value) {
  return impl_->set_literal(path, value ? "true" : "false", value);
}

Result<void> TomlDocument::set_integer(const TomlPath& path, int64_t value) {
  return impl_->set_literal(path, std::to_string(value), value);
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
    impl_->begin_step();
    impl_->pending.push_back(path);
    return Ok{};
  }
  return impl_->add_header_table(path);
}

Result<void> TomlDocument::validate() { return impl_->validate(); }

}  // namespace tessary
