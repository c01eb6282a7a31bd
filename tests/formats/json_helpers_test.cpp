/*
 * Tests json_equal and the two JSON writers. json_equal is tried on pairs in both orders, with
 * each number classed as a non-negative whole number, a negative whole number or a double, so the
 * storage kind does not matter but 1 and 1.0 differ. write_json_sorted must order keys by bytes,
 * indent by two spaces and end with a line break. write_json_declared must keep an ordered_json's
 * insertion order and end without one. Both writers must refuse infinities, NaN and text that is
 * not UTF-8.
 */
#include "formats/json_helpers.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "formats/json_reader.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Reads strict JSON. On error it marks the test failed and returns null so the caller can go on.
json parsed(std::string_view text) {
  auto r = read_json(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : json();
}

struct EqualCase {
  const char* a;
  const char* b;
  bool equal;
};

// "1e2" and "100.0" are both doubles, so they are equal. "1" against "1.0" differs only in kind
// and must compare unequal, and the same holds deep inside arrays and objects.
TEST(JsonEqual, KeepsNumberKindsApartAndComparesStructure) {
  const EqualCase cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"0", "0.0", false},
      {"-1", "-1.0", false},
      {"-1", "-1", true},
      {"1.5", "1.5", true},
      {"1e2", "100.0", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"-9223372036854775808", "-9223372036854775808", true},
      {"2", "3", false},
      {"null", "null", true},
      {"null", "false", false},
      {"true", "true", true},
      {"true", "1", false},
      {"\"a\"", "\"a\"", true},
      {"\"a\"", "\"A\"", false},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {"[1,2]", "[1,2,3]", false},
      {"[1]", "[1.0]", false},
      {"{\"a\":1,\"b\":[true]}", "{\"b\":[true],\"a\":1}", true},
      {"{\"a\":1}", "{\"a\":1,\"b\":2}", false},
      {"{\"a\":1}", "{\"b\":1}", false},
      {"{\"a\":{\"x\":1}}", "{\"a\":{\"x\":1.0}}", false},
      {"{}", "[]", false},
  };
  // Checking both orders catches an equality that holds one way only.
  for (const auto& c : cases) {
    EXPECT_EQ(json_equal(parsed(c.a), parsed(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(json_equal(parsed(c.b), parsed(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonEqual, ClassifiesBySignNotByStorage) {
  // Parsed 5 is stored unsigned, json(5) signed: both are non-negative whole numbers.
  EXPECT_TRUE(json_equal(parsed("5"), json(5)));
  EXPECT_TRUE(json_equal(json(int64_t{0}), json(uint64_t{0})));
  EXPECT_FALSE(json_equal(json(-5), json(5u)));
  EXPECT_FALSE(json_equal(json(5), json(5.0)));
  // Key order does not count, and 1u equals 1 because both are non-negative whole numbers.
  EXPECT_TRUE(json_equal(ordered_json{{"b", 1}, {"a", 2}}, ordered_json{{"a", 2}, {"b", 1u}}));
  // NaN is never equal, not even to itself.
  EXPECT_FALSE(json_equal(json(std::nan("")), json(std::nan(""))));
}

TEST(JsonWriters, SortedFormHasByteOrderIndentAndFinalLineBreak) {
  // Byte order puts "Z" (0x5A) before "_" (0x5F), "_" before "z" (0x7A), and "z" before "É", whose
  // UTF-8 starts with 0xC3.
  json v = parsed(R"({"b":1,"a":{"z":[],"É":"é","_":{},"Z":[1,2.5,-3]},"c":null})");
  auto out = write_json_sorted(v);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out,
            "{\n"
            "  \"a\": {\n"
            "    \"Z\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      -3\n"
            "    ],\n"
            "    \"_\": {},\n"
            "    \"z\": [],\n"
            "    \"É\": \"é\"\n"
            "  },\n"
            "  \"b\": 1,\n"
            "  \"c\": null\n"
            "}\n");
}

TEST(JsonWriters, DeclaredFormKeepsOrderAndHasNoFinalLineBreak) {
  ordered_json v;
  v["tool"] = "codex";
  // The nested value is a plain json, whose object keeps keys in byte order, so "claude" comes out
  // before "opencode" though it was given second.
  v["models"] = json{{"opencode", "m2"}, {"claude", "m1"}};  // a map: byte order
  v["flag"] = true;
  v["empty"] = json::object();
  auto out = write_json_declared(v);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out,
            "{\n"
            "  \"tool\": \"codex\",\n"
            "  \"models\": {\n"
            "    \"claude\": \"m1\",\n"
            "    \"opencode\": \"m2\"\n"
            "  },\n"
            "  \"flag\": true,\n"
            "  \"empty\": {}\n"
            "}");
}

TEST(JsonWriters, RefuseInfinityNaNAndBadUtf8) {
  const double inf = std::numeric_limits<double>::infinity();
  // The byte 0xFF can never appear in UTF-8, so the last value fails on its text, not its numbers.
  const json bad[] = {json(inf), json{{"a", json::array({1, -inf})}},
                      json{{"x", std::numeric_limits<double>::quiet_NaN()}}, json("\xFF")};
  for (const auto& v : bad) {
    EXPECT_FALSE(write_json_sorted(v).ok());
    EXPECT_FALSE(write_json_declared(ordered_json(v)).ok());
  }
  EXPECT_EQ(write_json_sorted(json(inf)).error(), "Infinity or NaN cannot be written as JSON");
}

}  // namespace
}  // namespace tessary
