// toml-test's files for TOML 1.1 (tests/files-toml-1.1.0): every valid file
// reads and comes back byte for byte, and the layout scanner agrees with
// toml++ on every key/value and header of it; every invalid file is refused.
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "formats/toml_config.hpp"
#include "formats/toml_document.hpp"
#include "formats/toml_scan.hpp"
#include "support.hpp"

namespace tessary {
namespace {

using testing::formats_test_dir;
using testing::read_file;

std::filesystem::path suite_dir() { return formats_test_dir() / "data" / "toml-test" / "tests"; }

std::vector<std::string> listed(std::string_view group) {
  std::vector<std::string> files;
  std::istringstream list(read_file(suite_dir() / "files-toml-1.1.0"));
  for (std::string line; std::getline(list, line);)
    if (line.rfind(std::string(group) + "/", 0) == 0 && line.size() > 5 && line.ends_with(".toml"))
      files.push_back(line);
  return files;
}

// Where toml++ 3.3 (with its unreleased features) judges a file of the list
// otherwise, and why. Each is checked to still differ.
const std::map<std::string, std::string> toml_plus_plus_differs = {
    {"invalid/key/special-character.toml",
     "toml++'s unreleased features take Unicode bare keys (toml-lang/toml pull 891), which TOML 1.1.0 left out"},
};

std::string as_json(const toml::node& node) {
  toml::table holder;
  holder.insert("v", node);
  std::ostringstream out;
  out << toml::json_formatter{holder};
  return out.str();
}

// Checks the scanner's statements against toml++'s reading of the same text.
size_t checked_statements = 0;

void cross_check(const std::string& name, const std::string& text) {
  auto scanned = scan_toml(text);
  ASSERT_TRUE(scanned.ok()) << name << ": " << scanned.error();
  toml::parse_result parsed = toml::parse(std::string_view(text));
  ASSERT_TRUE(static_cast<bool>(parsed)) << name;
  const toml::table& root = parsed.table();

  size_t pos = scanned->body_begin;
  std::map<TomlPath, size_t> array_counts;
  // The node at a path, arrays of tables taken at their latest element.
  auto resolve = [&](const TomlPath& path) -> const toml::node* {
    const toml::node* node = &root;
    TomlPath prefix;
    for (const auto& part : path) {
      const toml::table* table = node->as_table();
      if (!table) return nullptr;
      node = table->get(part);
      if (!node) return nullptr;
      prefix.push_back(part);
      if (node->is_array() && array_counts.count(prefix)) {
        const toml::array& array = *node->as_array();
        node = array.get(array_counts[prefix] - 1);
        if (!node) return nullptr;
      }
    }
    return node;
  };

  for (const auto& st : scanned->statements) {
    ASSERT_EQ(st.begin, pos) << name;
    ASSERT_GT(st.end, st.begin) << name;
    pos = st.end;
    ++checked_statements;
    if (st.kind == TomlStatement::Kind::array_header) {
      ++array_counts[st.path];
      for (auto it = array_counts.begin(); it != array_counts.end();) {
        bool nested = it->first.size() > st.path.size() &&
                      std::equal(st.path.begin(), st.path.end(), it->first.begin());
        it = nested ? array_counts.erase(it) : std::next(it);
      }
    }
    if (st.kind == TomlStatement::Kind::table_header || st.kind == TomlStatement::Kind::array_header) {
      const toml::node* node = resolve(st.path);
      ASSERT_TRUE(node && node->is_table()) << name << ": header " << toml_path_text(st.path);
    }
    if (st.kind == TomlStatement::Kind::key_value) {
      const toml::node* node = resolve(st.path);
      ASSERT_TRUE(node) << name << ": key " << toml_path_text(st.path);
      std::string value_text = text.substr(st.value_begin, st.value_end - st.value_begin);
      toml::parse_result alone = toml::parse("v = " + value_text);
      ASSERT_TRUE(static_cast<bool>(alone)) << name << ": value of " << toml_path_text(st.path);
      EXPECT_EQ(as_json(*alone.table().get("v")), as_json(*node)) << name << ": " << toml_path_text(st.path);
    }
  }
  EXPECT_EQ(pos, text.size()) << name;
}

// The valid files that toml++ reads as TOML 1.1 does, with their text.
std::vector<std::pair<std::string, std::string>> files_read_alike() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& name : listed("valid"))
    if (!toml_plus_plus_differs.count(name)) files.emplace_back(name, read_file(suite_dir() / name));
  return files;
}

// The paths of a file's key/values and headers, and every table on the way.
std::set<TomlPath> all_paths(const TomlScan& scanned) {
  std::set<TomlPath> paths;
  for (const auto& st : scanned.statements)
    for (size_t n = 1; n <= st.path.size(); ++n)
      paths.insert(TomlPath(st.path.begin(), st.path.begin() + static_cast<ptrdiff_t>(n)));
  return paths;
}

TEST(TomlSuite, ValidFilesRoundTripByteForByte) {
  auto files = listed("valid");
  ASSERT_GT(files.size(), 200u);
  size_t ran = 0;
  for (const auto& name : files) {
    std::string text = read_file(suite_dir() / name);
    auto differs = toml_plus_plus_differs.find(name);
    auto doc = TomlDocument::parse(text);
    if (differs != toml_plus_plus_differs.end()) {
      EXPECT_FALSE(doc.ok()) << name << " is read now: drop it from the list";
      continue;
    }
    ASSERT_TRUE(doc.ok()) << name << ": " << doc.error();
    EXPECT_EQ(doc->text(), text) << name;
    cross_check(name, text);
    ++ran;
  }
  std::printf(
      "toml-test valid: %zu files round-tripped (%zu statements checked against toml++), %zu named as "
      "read otherwise by toml++\n",
      ran, checked_statements, files.size() - ran);
}

// Every key and table path of every valid file: removing it, setting it to
// a string and adding a key under it must give a document that reads back
// with that change, whatever the layout around it.
TEST(TomlSuite, EditsAtEveryPathOfTheValidFilesReadBack) {
  size_t edits = 0;
  for (const auto& [name, text] : files_read_alike()) {
    auto scanned = scan_toml(text);
    ASSERT_TRUE(scanned.ok()) << name;
    for (const auto& path : all_paths(*scanned)) {
      auto doc = TomlDocument::parse(text);
      ASSERT_TRUE(doc.ok()) << name;
      TomlKind kind = doc->kind(path);
      if (kind == TomlKind::absent) continue;  // under an array of tables
      bool inside_inline = false;
      for (size_t n = 1; n < path.size(); ++n)
        if (doc->kind(TomlPath(path.begin(), path.begin() + static_cast<ptrdiff_t>(n))) == TomlKind::inline_table)
          inside_inline = true;
      if (inside_inline) continue;
      std::string where = name + " at " + toml_path_text(path);

      // What the document answers right after the edit, and again once the
      // step's text is read back.
      auto removed = TomlDocument::parse(text);
      auto r = removed->remove(path);
      ASSERT_TRUE(r.ok()) << where << ": " << r.error();
      EXPECT_EQ(removed->kind(path), TomlKind::absent) << where;
      r = removed->validate();
      ASSERT_TRUE(r.ok()) << where << ": " << r.error();
      EXPECT_EQ(removed->kind(path), TomlKind::absent) << where;

      auto set = TomlDocument::parse(text);
      r = set->set_string(path, "probe \"value\"");
      ASSERT_TRUE(r.ok()) << where << ": " << r.error();
      EXPECT_EQ(set->string_at(path), "probe \"value\"") << where;
      r = set->validate();
      ASSERT_TRUE(r.ok()) << where << ": " << r.error();
      EXPECT_EQ(set->string_at(path), "probe \"value\"") << where;

      if (is_standard_table(kind)) {
        TomlPath deeper = path;
        deeper.push_back("added key");
        auto added = TomlDocument::parse(text);
        r = added->set_string(deeper, "x");
        ASSERT_TRUE(r.ok()) << where << ": " << r.error();
        // A key under an implicit table gives it a header.
        TomlKind now = kind == TomlKind::implicit_table ? TomlKind::header_table : kind;
        EXPECT_EQ(added->string_at(deeper), "x") << where;
        EXPECT_EQ(added->kind(path), now) << where;
        r = added->validate();
        ASSERT_TRUE(r.ok()) << where << ": " << r.error();
        EXPECT_EQ(added->string_at(deeper), "x") << where;
        EXPECT_EQ(added->kind(path), now) << where;
      }
      edits += 3;
    }
  }
  std::printf("toml-test valid: %zu edits read back\n", edits);
}

// Several edits around every path of the valid files, made in one step: after
// each edit the document answers what a document read from the text so far
// answers, and the text is what the same edits give one step each.
TEST(TomlSuite, EditsOfOneStepAgreeWithEditsReadBackOneByOne) {
  size_t chains = 0;
  for (const auto& [name, text] : files_read_alike()) {
    auto scanned = scan_toml(text);
    ASSERT_TRUE(scanned.ok()) << name;
    std::set<TomlPath> paths = all_paths(*scanned);
    for (const auto& path : paths) {
      TomlPath parent(path.begin(), path.end() - 1);
      TomlPath flag = parent, deeper = path;
      flag.push_back("added flag");
      deeper.push_back("added key");
      std::set<TomlPath> asked = paths;
      asked.insert(flag);
      asked.insert(deeper);
      const std::function<Result<void>(TomlDocument&)> chain[] = {
          [&](TomlDocument& d) { return d.set_string(deeper, "x"); },
          [&](TomlDocument& d) { return d.remove(path); },
          [&](TomlDocument& d) { return d.set_string(path, "again"); },
          [&](TomlDocument& d) { return d.set_bool(flag, true); },
          [&](TomlDocument& d) { return d.remove(path); },
          [&](TomlDocument& d) { return d.set_string(deeper, "y"); },
          [&](TomlDocument& d) { return d.remove(flag); },
      };
      std::string where = name + " at " + toml_path_text(path);
      auto step = TomlDocument::parse(text);
      ASSERT_TRUE(step.ok()) << where;
      std::string by_steps = text;
      for (size_t i = 0; i < std::size(chain); ++i) {
        auto one = TomlDocument::parse(by_steps);
        ASSERT_TRUE(one.ok()) << where << ", edit " << i;
        auto expected = chain[i](*one);
        if (expected) {
          ASSERT_TRUE(one->validate().ok()) << where << ", edit " << i;
        }
        auto r = chain[i](*step);
        ASSERT_EQ(r.ok(), expected.ok()) << where << ", edit " << i;
        if (!r) {
          EXPECT_EQ(r.error(), expected.error()) << where << ", edit " << i;
        }
        by_steps = one->text();
        ASSERT_EQ(step->text(), by_steps) << where << ", edit " << i;
        for (const auto& p : asked) {
          EXPECT_EQ(step->kind(p), one->kind(p)) << where << ", edit " << i << ": " << toml_path_text(p);
          EXPECT_EQ(step->string_at(p), one->string_at(p)) << where << ", edit " << i << ": " << toml_path_text(p);
        }
      }
      auto valid = step->validate();
      ASSERT_TRUE(valid.ok()) << where << ": " << valid.error();
      EXPECT_EQ(step->text(), by_steps) << where;
      ++chains;
    }
  }
  std::printf("toml-test valid: %zu steps of 7 edits agree with their edits read back one by one\n", chains);
}

TEST(TomlSuite, InvalidFilesAreRefused) {
  auto files = listed("invalid");
  ASSERT_GT(files.size(), 400u);
  size_t ran = 0;
  for (const auto& name : files) {
    auto doc = TomlDocument::parse(read_file(suite_dir() / name));
    if (toml_plus_plus_differs.count(name)) {
      EXPECT_TRUE(doc.ok()) << name << " is refused now: drop it from the list";
      continue;
    }
    EXPECT_FALSE(doc.ok()) << name << " was accepted";
    ++ran;
  }
  std::printf("toml-test invalid: %zu files refused, %zu named as read otherwise by toml++\n", ran, files.size() - ran);
}

}  // namespace
}  // namespace tessary
