// The JSON5 mode: the json5-tests suite, our own expectations for number
// kinds and errors, and a case table checked against the json5 package.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "support.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using testing::formats_test_dir;
using testing::read_file;
using testing::shown;

// Options shared by the JSON5 tests below; only the syntax field differs from the strict defaults
// that read_json uses when given no options.
const JsonReadOptions json5{JsonSyntax::json5};

using testing::suite_files;

TEST(Json5Suite, EveryFileIsJudgedAsItsKindSays) {
  auto files = suite_files();
  // Requiring more than 100 files keeps a missing or empty suite folder from passing with nothing
  // judged.
  ASSERT_GT(files.size(), 100u);
  for (const auto& f : files) {
    auto r = read_json(f.text, json5);
    bool valid = f.kind == "json" || f.kind == "json5";
    EXPECT_EQ(r.ok(), valid) << f.name << (r.ok() ? "" : ": " + r.error());
    if (f.kind == "json") {
      // Plain JSON reads the same in both modes.
      auto strict = read_json(f.text);
      // Strict mode must accept every .json file, and it stops here because the comparison below
      // needs both values.
      ASSERT_TRUE(strict.ok()) << f.name << ": " << strict.error();
      if (r.ok()) {
        // json_equal also keeps unsigned, signed and double apart, so a JSON5 read that turned 1
        // into 1.0 would fail here.
        EXPECT_TRUE(json_equal(*strict, *r)) << f.name;
      }
    }
  }
  std::printf("json5-tests: %zu files judged\n", files.size());
}

// A sign or hex prefix keeps an integer kind where the value fits. "-0x0" becomes a double because
// an integer cannot hold -0, and 0x10000000000000000, which is 2^64, no longer fits in 64 bits and
// falls back to a double.
TEST(Json5, NumbersKeepTheirKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"0x10", "u:16"},
      {"+0x10", "u:16"},
      {"-0x10", "i:-16"},
      {"-0x0", "f:-0.0"},
      {"0xFFFFFFFFFFFFFFFF", "u:18446744073709551615"},
      {"0x10000000000000000", "f:1.8446744073709552e+19"},
      {"+5", "u:5"},
      {"-5", "i:-5"},
      {"5.", "f:5.0"},
      {".5", "f:0.5"},
      {"1e3", "f:1000.0"},
      {"-Infinity", "f:-Infinity"},
      {"NaN", "f:NaN"},
      {"1e400", "f:Infinity"},
  };
  for (const auto& [input, expected] : cases) {
    auto r = read_json(input, json5);
    ASSERT_TRUE(r.ok()) << input << ": " << r.error();
    EXPECT_EQ(shown(*r), expected) << input;
  }
}

TEST(Json5, ErrorsCarryPositionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {"// only a comment\n", "unexpected end of input at line 2 column 1"},
      {"{a: 1 /* open", "unterminated comment at line 1 column 14"},
      {"{a: 'x\ny'}", "line break in string at line 1 column 7"},
      {"{\n  1a: 2}", "expected a key at line 2 column 3"},
      {"{\\u0031: 1}", "invalid character in key at line 1 column 2"},
      {"'\\01'", "invalid escape at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[1,,]", "expected a value at line 1 column 4"},
      {"1\u2028\u2029 x", "trailing characters at line 3 column 2"},
      {"{a:1, a:2}", "{\"a\":2}"},
  };
  for (const auto& [input, expected] : cases) {
    auto r = read_json(input, json5);
    EXPECT_EQ(r.ok() ? r->dump() : r.error(), expected) << input;
  }
  JsonReadOptions refuse = json5;
  refuse.refuse_repeated_keys = true;
  // With refuse_repeated_keys set, 'a' and a are the same key, and column 7 is where the second
  // one starts.
  EXPECT_EQ(read_json("{a:1, 'a':2}", refuse).error(), "repeated key at line 1 column 7");
}

TEST(Json5, UnpairedSurrogatesAreRefused) {
  // The json5 package keeps them in a JavaScript string; UTF-8 cannot hold them.
  EXPECT_EQ(read_json("'\\ud800'", json5).error(), "unpaired surrogate in \\u escape at line 1 column 2");
  EXPECT_EQ(read_json("'\\ude00x'", json5).error(), "unpaired surrogate in \\u escape at line 1 column 2");
}

// Our value in the reference script's form: numbers as the hex of their
// IEEE-754 bits, or "NaN".
json tagged(const json& v) {
  if (v.is_number()) {
    // Every number goes through get<double>(), so u:16 and f:16.0 tag alike. This comparison
    // checks values only, and kinds are left to NumbersKeepTheirKind.
    double d = v.get<double>();
    // NaN is tagged by name rather than by its bits, since a NaN can have more than one bit
    // pattern.
    if (std::isnan(d)) return json{{"$n", "NaN"}};
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char hex[17];
    // The result is sixteen lowercase hex digits, zero-padded. 1.0 gives 3ff0000000000000 and -0.0
    // gives 8000000000000000, so a signed zero stays apart from 0.0.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return json{{"$n", hex}};
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& item : v) out.push_back(tagged(item));
    return out;
  }
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = tagged(*it);
    return out;
  }
  return v;
}

// Runs the reference script under node on the case table and returns its standard output whole. If
// the pipe cannot start or the exit status is nonzero, it returns an empty string, which the
// caller takes as node not having run.
std::string run_reference(const std::filesystem::path& table) {
  std::string command = "node '" + (formats_test_dir() / "json5_reference.js").string() + "' '" + table.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  return status == 0 ? out : "";
}

TEST(Json5, AgreesWithTheJson5Package) {
  auto table = read_json(read_file(formats_test_dir() / "data" / "json5_cases.json"));
  ASSERT_TRUE(table.ok()) << table.error();
  json cases = *table;
  // The suite's files go through the reference too.
  for (const auto& f : suite_files()) cases.push_back({{"name", "json5-tests/" + f.name}, {"input", f.text}});

  // The process id in the name keeps two concurrent runs from writing the same file.
  std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                              ("json5-cases-" + std::to_string(getpid()) + ".json");
  {
    // The inner scope closes the stream, so the table is fully written before node reads it.
    std::ofstream out(tmp, std::ios::binary);
    out << cases.dump();
  }
  std::string reference_text = run_reference(tmp);
  // The file is removed before any assertion, so a failing check below leaves no file behind.
  std::filesystem::remove(tmp);
  ASSERT_FALSE(reference_text.empty())
      << "node with the json5 package (tests/formats/node_modules, from npm ci) did not run";
  auto reference = read_json(reference_text);
  ASSERT_TRUE(reference.ok()) << reference.error();
  // The script answers with one entry per case in the same order, so each answer is matched to its
  // case by index.
  ASSERT_EQ(reference->size(), cases.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& name = cases[i]["name"].get_ref<const std::string&>();
    const json& expected = (*reference)[i];
    auto ours = read_json(cases[i]["input"].get<std::string>(), json5);
    // Both readers must agree on acceptance first. Values are compared only when both accept.
    ASSERT_EQ(ours.ok(), expected["ok"].get<bool>())
        << name << (ours.ok() ? ": accepted, the reference refuses" : ": " + ours.error());
    if (ours.ok()) {
      EXPECT_EQ(tagged(*ours), expected["value"]) << name;
    }
  }
  std::printf("checked %zu cases against the json5 package\n", cases.size());
}

}  // namespace
}  // namespace tessary
