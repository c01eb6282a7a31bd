// The TOML editor. The input is a TOML text, then optionally a NUL and an
// edit script of three bytes an edit (which edit, which path, which value);
// without a script the edits of a Codex apply are made. The editor must read
// what toml++ reads; after each edit that it takes, its text must read back
// as what the same edit means on toml++'s own tree, with every value the edit
// does not touch still written as it was. An edit it refuses changes nothing.
// A document read only under the edits' root keys takes each edit as the one
// read whole does, and its step's check fails exactly where the text is no
// TOML.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "check.hpp"
#include "core/text.hpp"
#include "support/toml_edits.hpp"

using namespace tessary;
using testing::Edit;

namespace {

bool has_prefix(const TomlPath& path, const TomlPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The node at a path through tables, const or not as the tree is.
template <class Table>
auto* node_at(Table& root, const TomlPath& path) {
  using Node = std::conditional_t<std::is_const_v<Table>, const toml::node, toml::node>;
  Node* node = &root;
  for (const auto& part : path) {
    auto* table = node->as_table();
    if (!table) return static_cast<Node*>(nullptr);
    node = table->get(part);
    if (!node) return node;
  }
  return node;
}

// What the edits mean on toml++'s tree. Only a header table has a line of
// its own: any other table (made by dotted keys or named on the way to a
// deeper header) is in the text only while something is under it. A table
// added as implicit is pending: the editor takes it as a table, but it is in
// the text only once something is put under it.
struct Model {
  toml::table root;  // pending tables included
  std::set<TomlPath> headers;
  std::vector<TomlPath> pending;

  // `parent_header`: whether the key's table has a header after the edit.
  // Which table a new key gets a header for is the editor's layout, so it is
  // asked of it; an empty table counts only as a header.
  void apply(const Edit& e, bool parent_header) {
    const bool sets = e.op == Edit::set || e.op == Edit::set_true || e.op == Edit::set_false;
    if (e.op == Edit::remove || sets) {
      std::erase_if(headers, [&](const TomlPath& p) { return has_prefix(p, e.path); });
      std::erase_if(pending, [&](const TomlPath& p) { return has_prefix(p, e.path); });
    }
    if (e.op == Edit::add_header && !node_at(root, e.path)) headers.insert(e.path);
    if (e.op == Edit::add_implicit && !e.path.empty() && !node_at(root, e.path)) pending.push_back(e.path);
    if (sets && e.path.size() > 1 && parent_header) headers.insert(TomlPath(e.path.begin(), e.path.end() - 1));
    testing::apply_to_tree(root, e);
    TomlPath walk;
    while (prune(root, walk, true)) {
    }
  }

  std::string meaning() const {
    toml::table shown = root;
    TomlPath walk;
    while (prune(shown, walk, false)) {
    }
    return testing::as_json(shown);
  }

 private:
  // Removes the empty tables that have no header (and, unless `keep_pending`,
  // are not on the way to a pending table); whether it removed any.
  bool prune(toml::table& table, TomlPath& path, bool keep_pending) const {
    bool removed = false;
    for (auto it = table.begin(); it != table.end();) {
      toml::table* sub = it->second.as_table();
      if (!sub || sub->is_inline()) {
        ++it;
        continue;
      }
      path.emplace_back(it->first.str());
      removed = prune(*sub, path, keep_pending) || removed;
      bool drop = sub->empty() && !headers.count(path) &&
                  !(keep_pending && std::any_of(pending.begin(), pending.end(),
                                                [&](const TomlPath& p) { return has_prefix(p, path); }));
      path.pop_back();
      if (drop) {
        it = table.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    return removed;
  }
};

// The tables of a document that have a header line, as its editor tells them.
std::set<TomlPath> header_tables(const TomlDocument& doc, const toml::table& table, TomlPath& path) {
  std::set<TomlPath> out;
  for (const auto& [key, node] : table) {
    const toml::table* sub = node.as_table();
    if (!sub || sub->is_inline()) continue;
    path.emplace_back(key.str());
    if (doc.kind(path) == TomlKind::header_table) out.insert(path);
    out.merge(header_tables(doc, *sub, path));
    path.pop_back();
  }
  return out;
}

// Byte offsets of toml++'s positions: lines from 1, columns in characters from 1.
class Positions {
 public:
  explicit Positions(std::string_view text) : text_(text) {
    size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    lines_.push_back(start);
    for (size_t i = start; i < text.size(); ++i)
      if (text[i] == '\n') lines_.push_back(i + 1);
  }
  size_t at(const toml::source_position& p) const {
    size_t i = lines_.at(p.line - 1);
    for (uint32_t column = 1; column < p.column; ++column) {
      ++i;
      while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }
  std::string_view slice(const toml::node& node) const {
    size_t begin = at(node.source().begin), end = at(node.source().end);
    return text_.substr(begin, end - begin);
  }

 private:
  std::string_view text_;
  std::vector<size_t> lines_;
};

// Every value outside inline tables and arrays of tables, and every inline table whole.
void values(const toml::table& table, TomlPath& path, std::vector<TomlPath>& out) {
  for (const auto& [key, node] : table) {
    path.emplace_back(key.str());
    const toml::table* sub = node.as_table();
    if (sub && !sub->is_inline())
      values(*sub, path, out);
    else
      out.push_back(path);
    path.pop_back();
  }
}

// Every table and key of the document, and a new key in each table.
void paths(const toml::table& table, TomlPath& path, std::vector<TomlPath>& out) {
  path.emplace_back("new");
  out.push_back(path);
  path.pop_back();
  for (const auto& [key, node] : table) {
    path.emplace_back(key.str());
    out.push_back(path);
    if (const toml::table* sub = node.as_table()) paths(*sub, path, out);
    path.pop_back();
  }
}

const std::vector<TomlPath> kFixedPaths = {
    {},   {"model"},       {"model_providers", "tessary"}, {"model_providers", "tessary", "name"}, {"ключ"}, {"a b"},
    {""}, {"a", "b", "c"},
};

const std::vector<std::string> kValues = {
    "",
    "x",
    "gpt-5",
    "a\"b",
    "back\\slash",
    "line\nbreak\r\n",
    "tab\there",
    std::string("\x00\x01\x7F", 3),
    "é 한",
    "'''",
    "\"\"\"",
    "# not a comment",
    "[t]",
    "\xFF",
    "x\"\ninjected = 1",
};

std::vector<Edit> script(std::string_view bytes, const toml::table& start) {
  std::vector<Edit> edits;
  Model model{start, {}, {}};  // only its tree counts here
  for (size_t i = 0; i + 3 <= bytes.size() && edits.size() < 16; i += 3) {
    std::vector<TomlPath> pool = kFixedPaths;
    TomlPath walk;
    paths(model.root, walk, pool);
    Edit e{static_cast<Edit::Op>(static_cast<uint8_t>(bytes[i]) % 6),
           pool[static_cast<uint8_t>(bytes[i + 1]) % pool.size()],
           kValues[static_cast<uint8_t>(bytes[i + 2]) % kValues.size()]};
    testing::apply_to_tree(model.root, e);  // later paths come from what earlier edits made
    edits.push_back(std::move(e));
  }
  return edits;
}

// The edits on a document read whole and on one read under their roots: the
// same outcome of each edit, the same kinds under the roots, the same text.
void check_read_in_part(const std::string& text, const std::vector<Edit>& edits, bool reads) {
  auto whole = TomlDocument::parse(text);
  auto part = TomlDocument::parse_roots(text, testing::roots_of(edits));
  FUZZ_CHECK(toml_text_reads(text) == reads && whole.ok() == reads);
  if (!part) {
    FUZZ_CHECK(!reads);
    return;
  }
  FUZZ_CHECK(part->text() == text);
  for (const auto& e : edits) {
    auto r = testing::apply(*part, e);
    if (!reads) continue;
    auto w = testing::apply(*whole, e);
    FUZZ_CHECK(r.ok() == w.ok() && (r.ok() || r.error() == w.error()) && part->text() == whole->text());
    for (size_t n = 1; n <= e.path.size(); ++n) {
      TomlPath prefix(e.path.begin(), e.path.begin() + static_cast<ptrdiff_t>(n));
      FUZZ_CHECK(part->kind(prefix) == whole->kind(prefix));
    }
  }
  auto checked = part->validate();
  if (reads)
    FUZZ_CHECK(checked.ok() == whole->validate().ok() && part->text() == whole->text());
  else
    FUZZ_CHECK(!checked.ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string text(input.substr(0, nul));
  fuzz_trace().clear();

  toml::parse_result tree = toml::parse(std::string_view(text));
  auto doc = TomlDocument::parse(text);
  std::vector<Edit> edits = nul == std::string_view::npos
                                ? testing::codex_apply("https://gw.example/v1", "sk-x", "/c.json")
                                : script(input.substr(nul + 1), tree ? tree.table() : toml::table{});
  check_read_in_part(text, edits, static_cast<bool>(tree));
  if (!tree) {
    const auto& begin = tree.error().source().begin;
    FUZZ_CHECK(!doc.ok() && doc.error() == fill("invalid TOML at line {} column {}",
                                                {std::to_string(begin.line), std::to_string(begin.column)}));
    return 0;
  }
  FUZZ_CHECK(doc.ok() && doc->text() == text);

  TomlPath walk;
  Model model{tree.table(), header_tables(*doc, tree.table(), walk), {}};
  toml::table before = std::move(tree).table();
  for (const auto& e : edits) {
    const std::string old_text = doc->text();
    const TomlKind old_kind = doc->kind(e.path);
    auto r = testing::apply(*doc, e);
    fuzz_trace() += fill("edit {} at {} ({}): {}\n", {std::to_string(static_cast<int>(e.op)), toml_path_text(e.path),
                                                      debug_quote(e.value), r ? "taken" : r.error()});
    if (!r) {
      FUZZ_CHECK(!r.error().empty() && doc->text() == old_text);
      continue;
    }
    if ((e.op == Edit::remove && old_kind == TomlKind::absent) ||
        ((e.op == Edit::add_header || e.op == Edit::add_implicit) && is_standard_table(old_kind)))
      FUZZ_CHECK(doc->text() == old_text);

    model.apply(e,
                e.path.size() > 1 && doc->kind(TomlPath(e.path.begin(), e.path.end() - 1)) == TomlKind::header_table);
    toml::parse_result again = toml::parse(std::string_view(doc->text()));
    FUZZ_CHECK(static_cast<bool>(again));
    const std::string meaning = testing::as_json(again.table()), intended = model.meaning();
    if (meaning != intended) {
      std::string headers;
      for (const auto& h : model.headers) headers += "[" + toml_path_text(h) + "] ";
      fuzz_trace() += fill("before: {}\nafter: {}\nreads: {}\nmeant: {}\nheaders: {}\n",
                           {debug_quote(old_text), debug_quote(doc->text()), meaning, intended, headers});
    }
    FUZZ_CHECK(meaning == intended);

    std::vector<TomlPath> kept;
    values(before, walk, kept);
    Positions old_at(old_text), new_at(doc->text());
    for (const auto& path : kept) {
      if (has_prefix(path, e.path) || has_prefix(e.path, path)) continue;
      const toml::node* was = node_at(before, path);
      const toml::node* now = node_at(again.table(), path);
      FUZZ_CHECK(was && now && old_at.slice(*was) == new_at.slice(*now));
    }
    before = std::move(again).table();
  }
  // The edits made one step; its check reads what each edit left.
  const std::string edited = doc->text();
  FUZZ_CHECK(doc->validate().ok() && doc->text() == edited);
  return 0;
}
