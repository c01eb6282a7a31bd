/*
 * Pins down how argument JSON is parsed and decoded, and the exact wording of every decode error.
 * Each table-driven test runs JSON text through parse_arg_json and then a decoder, and compares
 * either the decoded value or the error string character for character. The tests cover locale
 * folding, value descriptions, integer range checks, and the two accepted shapes of a setup input.
 * They also cover equality of running-process records, repeated keys, and malformed JSON.
 */
#include <gtest/gtest.h>

#include "core/locale.hpp"
#include "processes/running_process.hpp"
#include "setup/setup_input.hpp"

namespace tessary {
namespace {

// Unwraps the parse result with value(), so every fixture text passed here must be well-formed
// JSON; only the last test looks at a parse failure.
ArgValue json(const char* text) { return parse_arg_json(text).value(); }

// Only a two-byte string equal to ko under ASCII case folding is treated as not English. A region
// suffix, any surrounding space, the empty string, a single letter or a multi-byte string all fall
// back to English.
TEST(Locale, OnlyTwoBytesFoldingToKoAreKorean) {
  const struct {
    const char* locale;
    bool english;
  } cases[] = {{"ko", false}, {"KO", false}, {"kO", false}, {"Ko", false}, {"ko-KR", true},       {" ko", true},
               {"ko ", true}, {"", true},    {"en", true},  {"k", true},   {"\xEA\xB0\x80", true}};
  for (const auto& c : cases) EXPECT_EQ(locale_is_english(c.locale), c.english) << c.locale;
}

TEST(Decode, ValueDescriptions) {
  const struct {
    const char* value;
    const char* described;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"5.0", "floating point `5.0`"},
      {"1e2", "floating point `100.0`"},
      {"-0.25", "floating point `-0.25`"},
      {"1e-7", "floating point `0.0000001`"},
      {"\"abc\"", "string \"abc\""},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{\"a\":1}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_value(json(c.value)), c.described) << c.value;
}

// Each input is decoded at both widths. 4294967296 is one past the u32 maximum, so it fails as u32
// and passes as u64, while -1 fails both. A value of the wrong JSON kind gives "invalid type", and
// an in-kind value out of range gives "invalid value"; 5.0 counts as a float.
TEST(Decode, IntegersAreRangeChecked) {
  const struct {
    const char* value;
    const char* u32;
    const char* u64;
  } cases[] = {
      {"0", "", ""},
      {"4294967295", "", ""},
      {"-1", "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u64"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32", ""},
      {"5.0", "invalid type: floating point `5.0`, expected u32", "invalid type: floating point `5.0`, expected u64"},
      {"\"5\"", "invalid type: string \"5\", expected u32", "invalid type: string \"5\", expected u64"},
  };
  for (const auto& c : cases) {
    auto a = decode_u32(json(c.value));
    auto b = decode_u64(json(c.value));
    // An empty expected string stands for success, so one comparison covers both outcomes.
    EXPECT_EQ(a.ok() ? "" : a.error(), c.u32) << c.value;
    EXPECT_EQ(b.ok() ? "" : b.error(), c.u64) << c.value;
  }
}

// A setup input decodes from an object, where modelIds may be absent or null and unknown keys are
// ignored. It also decodes from an array of five or six positional elements. Arrays of four or
// seven elements fail with length messages, and a bare string fails as a wrong type.
TEST(Decode, SetupInputForms) {
  const struct {
    const char* input;
    const char* error;  // empty: decodes
    size_t model_ids;
  } cases[] = {
      {R"({"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":true})", "", 0},
      {R"({"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":true,"modelIds":null})", "", 0},
      {R"({"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":true,"modelIds":["a","b"],"x":1})",
       "", 2},
      {R"(["claude","e","k","m",false])", "", 0},
      {R"(["claude","e","k","m",false,["a"]])", "", 1},
      {R"(["claude","e","k","m"])", "invalid length 4, expected struct SetupInput with 6 elements", 0},
      {R"(["claude","e","k","m",false,null,1])", "invalid length 7, expected fewer elements in array", 0},
      {R"({"tool":"claude","endpoint":"e"})", "missing field `apiKey`", 0},
      {R"({"model":"m","tool":"claude"})", "missing field `endpoint`", 0},
      {R"({"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":true,"apiKey":"k"})",
       "duplicate field `apiKey`", 0},
      // Members are checked in the order they appear, before any missing field.
      {R"({"model":5,"tool":true})", "invalid type: integer `5`, expected a string", 0},
      {R"({"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":"yes"})",
       "invalid type: string \"yes\", expected a boolean", 0},
      {R"({"tool":"c","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":true,"modelIds":[1]})",
       "invalid type: integer `1`, expected a string", 0},
      {R"("claude")", "invalid type: string \"claude\", expected struct SetupInput", 0},
  };
  for (const auto& c : cases) {
    auto r = decode_setup_input(json(c.input));
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.input;
    if (r.ok()) {
      // The count is checked only on success, since a failed result has no value to dereference.
      EXPECT_EQ(r->modelIds.size(), c.model_ids) << c.input;
    }
  }
}

// The array form lists program, name, pid, startedAt, executable, isApp in that order, which is
// why it equals the object with the same values in any key order. Bumping startedAt by one must
// break equality.
TEST(Decode, RunningProcessArrayMatchesObject) {
  auto from_array = decode_running_process(json(R"(["codex","Codex",42,1700000000,"/usr/bin/codex",true])"));
  auto from_object = decode_running_process(json(
      R"({"isApp":true,"executable":"/usr/bin/codex","startedAt":1700000000,"pid":42,"name":"Codex","program":"codex"})"));
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(*from_array, *from_object);
  RunningProcess other = *from_array;
  other.startedAt += 1;
  EXPECT_FALSE(other == *from_array);
}

// Unlike decode_setup_input, which rejects a duplicate field, CommandArgs::get keeps the last
// occurrence of a repeated top-level key, here "b". The CommandArgs reads v through a pointer, so
// v must outlive it.
TEST(Decode, RepeatedTopLevelArgumentTakesTheLastValue) {
  auto v = json(R"({"tool":"a","tool":"b"})");
  auto tool = CommandArgs("x", &v).get("tool", decode_string);
  ASSERT_TRUE(tool.ok());
  EXPECT_EQ(*tool, "b");
}

// The input is cut off inside a string value, and the error must not contain any of that value's
// text.
TEST(Decode, BadJsonNeverQuotesTheInput) {
  auto r = parse_arg_json(R"({"apiKey":"sk-secret)");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("sk-secret"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace tessary
