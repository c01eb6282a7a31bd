#include "formats/json_reader.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "formats/json_helpers.hpp"
#include "support.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using testing::shown;


struct Case {
  const char* input;
  const char* expected;  // shown() of the value, or the error text
};

void check(JsonReadOptions options, const Case& c) {
  auto r = read_json(c.input, options);
  std::string got = r.ok() ? shown(*r) : "error: " + r.error();
  EXPECT_EQ(got, c.expected) << "input: " << c.input;
}

TEST(StrictJson, ReadsValuesAndKeepsNumberKinds) {
  const Case cases[] = {
      {"0", "u:0"},
      {" 42 ", "u:42"},
      {"-7", "i:-7"},
      {"-0", "f:-0.0"},
      {"1.0", "f:1.0"},
      {"1e2", "f:100.0"},
      {"1E-2", "f:0.01"},
      {"-1.5e+3", "f:-1500.0"},
      {"18446744073709551615", "u:18446744073709551615"},
      {"18446744073709551616", "f:1.8446744073709552e+19"},
      {"-9223372036854775808", "i:-9223372036854775808"},
      {"-9223372036854775809", "f:-9.223372036854776e+18"},
      {"1e-400", "f:0.0"},
      {"-1e-400", "f:-0.0"},
      {"true", "true"},
      {"null", "null"},
      {R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", R"("a\"\\/\b\f\n\r\té😀")"},
      {"\"\\u0000\"", "\"\\u0000\""},
      {"\"é\"", "\"é\""},
      {"[1, [2, {}], []]", "[1,[2,{}],[]]"},
      {"{\"b\": 1, \"a\": 2}", "{\"a\":2,\"b\":1}"},
      {"{\"a\": 1, \"a\": 2}", "{\"a\":2}"},
      {"\t\r\n 1 \r\n", "u:1"},
  };
  for (const auto& c : cases) check({}, c);
}

TEST(StrictJson, RefusesWithPositionAndNoExcerpt) {
  const Case cases[] = {
      {"", "error: unexpected end of input at line 1 column 1"},
      {"   ", "error: unexpected end of input at line 1 column 4"},
      {"{", "error: unexpected end of input at line 1 column 2"},
      {"{\"secret-token\" 1}", "error: expected ':' at line 1 column 17"},
      {"[1,]", "error: trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "error: trailing comma at line 1 column 8"},
      {"[1 2]", "error: expected ',' or ']' at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "error: expected ',' or '}' at line 1 column 8"},
      {"{a:1}", "error: expected a string key at line 1 column 2"},
      {"{'a':1}", "error: expected a string key at line 1 column 2"},
      {"'a'", "error: expected a value at line 1 column 1"},
      {"01", "error: invalid number at line 1 column 2"},
      {"1.", "error: unexpected end of input at line 1 column 3"},
      {".5", "error: expected a value at line 1 column 1"},
      {"+1", "error: expected a value at line 1 column 1"},
      {"1e", "error: unexpected end of input at line 1 column 3"},
      {"0x10", "error: trailing characters at line 1 column 2"},
      {"1e400", "error: number out of range at line 1 column 1"},
      {"NaN", "error: expected a value at line 1 column 1"},
      {"Infinity", "error: expected a value at line 1 column 1"},
      {"1 2", "error: trailing characters at line 1 column 3"},
      {"// c\n1", "error: expected a value at line 1 column 1"},
      {"\"a\nb\"", "error: control character in string at line 1 column 3"},
      {"\"a\tb\"", "error: control character in string at line 1 column 3"},
      {"\"\\x41\"", "error: invalid escape at line 1 column 2"},
      {"\"\\u12\"", "error: invalid \\u escape at line 1 column 6"},
      {"\"\\ud800\"", "error: unpaired surrogate in \\u escape at line 1 column 2"},
      {"\"\\udc00\\ud800\"", "error: unpaired surrogate in \\u escape at line 1 column 2"},
      {"\"abc", "error: unterminated string at line 1 column 5"},
      {"\xEF\xBB\xBF{}", "error: byte order mark not allowed at line 1 column 1"},
      {"\"\xFF\"", "error: invalid UTF-8 at line 1 column 2"},
      {"[1,\n  tru]", "error: expected a value at line 2 column 3"},
      {"{\r\n\"é\": x}", "error: expected a value at line 2 column 6"},
      {"\r\r[", "error: unexpected end of input at line 3 column 2"},
  };
  for (const auto& c : cases) check({}, c);
}

TEST(StrictJson, RepeatedKeysCanBeRefused) {
  JsonReadOptions refuse;
  refuse.refuse_repeated_keys = true;
  check(refuse, {"{\"a\": 1,\n \"a\": 2}", "error: repeated key at line 2 column 2"});
  check(refuse, {"{\"a\": {\"b\": 1, \"b\": 1}}", "error: repeated key at line 1 column 16"});
  check(refuse, {"[{\"a\": 1}, {\"a\": 2}]", "[{\"a\":1},{\"a\":2}]"});
  // An escaped key is the same key.
  check(refuse, {"{\"a\": 1, \"\\u0061\": 2}", "error: repeated key at line 1 column 10"});
}

TEST(StrictJson, ByteOrderMarkOnlyWhenAsked) {
  JsonReadOptions bom;
  bom.skip_bom = true;
  check(bom, {"\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}"});
  check(bom, {"\xEF\xBB\xBF", "error: unexpected end of input at line 1 column 2"});
  check(bom, {" \xEF\xBB\xBF{}", "error: expected a value at line 1 column 2"});
}

TEST(StrictJson, RefusesDeepNesting) {
  std::string deep(300, '[');
  deep += std::string(300, ']');
  auto r = read_json(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "nesting too deep at line 1 column 257");
  std::string fine(200, '[');
  fine += std::string(200, ']');
  EXPECT_TRUE(read_json(fine).ok());
}

TEST(StrictJson, ReadValuesRoundTripThroughTheSortedWriter) {
  auto r = read_json(R"({"z": [1, -2, 3.5, "x"], "a": {"k": false}})");
  ASSERT_TRUE(r.ok());
  auto text = write_json_sorted(*r);
  ASSERT_TRUE(text.ok());
  auto again = read_json(*text);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(json_equal(*r, *again));
}

}  // namespace
}  // namespace tessary
