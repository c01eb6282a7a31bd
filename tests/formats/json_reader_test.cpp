/*
 * Tests the strict reader, its options, and the stream reader against it. Tree reads are checked
 * through shown(), which tags each number's kind, or through an "error: "-prefixed message that
 * holds only a position. The stream reader, read_json_stream with a JsonCursor root, is driven
 * over a shared corpus in three ways under four option sets, and must give the same value or error
 * as read_json. The object stream is fed the same corpus in parts of several sizes and must give
 * what a whole read of an object root gives.
 */
#include "formats/json_reader.hpp"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "formats/json_helpers.hpp"
#include "support.hpp"
#include "support/json_cursors.hpp"

namespace tessary {
namespace {

using nlohmann::json;
using testing::rebuilt;
using testing::shown;

struct Case {
  const char* input;
  const char* expected;  // shown() of the value, or the error text
};

void check(JsonReadOptions options, const Case& c) {
  auto r = read_json(c.input, options);
  // The prefix keeps an error apart from a string value whose text happens to look like one.
  std::string got = r.ok() ? shown(*r) : "error: " + r.error();
  EXPECT_EQ(got, c.expected) << "input: " << c.input;
}

// Integers that fit stay unsigned or signed, but -0 becomes a double. 2^64 and one below the int64
// minimum fall back to doubles, and 1e-400 underflows to a zero that keeps its sign rather than
// failing. Objects come back with keys sorted, and of a repeated key only the last value is kept.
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
  // The same key in two different objects is no repeat.
  check(refuse, {"[{\"a\": 1}, {\"a\": 2}]", "[{\"a\":1},{\"a\":2}]"});
  // An escaped key is the same key.
  check(refuse, {"{\"a\": 1, \"\\u0061\": 2}", "error: repeated key at line 1 column 10"});
}

TEST(StrictJson, ByteOrderMarkOnlyWhenAsked) {
  JsonReadOptions bom;
  bom.skip_bom = true;
  check(bom, {"\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}"});
  // The skipped mark still takes column 1, so the end of input is reported at column 2.
  check(bom, {"\xEF\xBB\xBF", "error: unexpected end of input at line 1 column 2"});
  // Only a mark at the very start is skipped.
  check(bom, {" \xEF\xBB\xBF{}", "error: expected a value at line 1 column 2"});
}

TEST(StrictJson, RefusesDeepNesting) {
  std::string deep(300, '[');
  deep += std::string(300, ']');
  auto r = read_json(deep);
  ASSERT_FALSE(r.ok());
  // Column 257 is the first bracket past the limit, so 256 levels are the most that read; 200
  // levels read fine below.
  EXPECT_EQ(r.error(), "nesting too deep at line 1 column 257");
  std::string fine(200, '[');
  fine += std::string(200, ']');
  EXPECT_TRUE(read_json(fine).ok());
}

// A value with the kind of every number in it shown.
std::string shown_deep(const json& v) {
  if (v.is_object()) {
    std::string out = "{";
    // dump() of a json string quotes and escapes the key. A comma follows every item, the last one
    // included, since this form is only compared and never read back.
    for (auto it = v.begin(); it != v.end(); ++it) out += json(it.key()).dump() + ":" + shown_deep(*it) + ",";
    return out + "}";
  }
  if (v.is_array()) {
    std::string out = "[";
    for (const auto& item : v) out += shown_deep(item) + ",";
    return out + "]";
  }
  return shown(v);
}

// Every way of reading a text through the stream reader gives what the tree
// read gives: the value, or the same error.
void expect_stream_reads_alike(std::string_view text, JsonReadOptions options, const std::string& name) {
  auto tree = read_json(text, options);
  // A tree read sets the expectation: the deep form, or the error with the same prefix that
  // through() adds.
  std::string expected = tree ? shown_deep(*tree) : "error: " + tree.error();
  auto through = [&](const std::function<void(JsonCursor&, json&)>& visit) {
    json value;
    // The visitor runs on the root cursor inside read_json_stream, and value is shown only when
    // the whole stream read succeeds.
    auto r = read_json_stream(text, options, [&](JsonCursor& root) { visit(root, value); });
    return r ? shown_deep(value) : "error: " + r.error();
  };
  // One visitor goes through rebuilt() and the other takes the root whole with read(). Each must
  // match the tree read, error text included.
  EXPECT_EQ(through([](JsonCursor& root, json& v) { v = rebuilt(root); }), expected) << name;
  EXPECT_EQ(through([](JsonCursor& root, json& v) { root.read(v); }), expected) << name;
  // Left alone, the text is still checked whole.
  auto skipped = read_json_stream(text, options, [](JsonCursor&) {});
  // When the tree read succeeds, the expected text is just "ok", since nothing was taken to show.
  EXPECT_EQ(skipped ? "ok" : "error: " + skipped.error(), tree ? "ok" : expected) << name;
}

// Texts for the stream readers: edge cases of every kind, json5-tests' files
// and the JSON5 case table.
std::vector<std::pair<std::string, std::string>> stream_corpus() {
  // Many texts pair a fault with a place, such as a number out of range or a bad byte inside a
  // member or between members. The depth texts sit at the limit seen in RefusesDeepNesting: the
  // enclosing object and the "data" array count as levels, so 255 brackets inside them make 257
  // levels and 254 make 256.
  std::vector<std::pair<std::string, std::string>> texts = {
      {"out of range in a member", R"({"a": [1, {"b": 1e400}], "c": 2})"},
      {"unpaired surrogate deep down", R"({"a": [{"b": "\ud800"}]})"},
      {"not UTF-8 in a member", "{\"a\": \"\xFF\"}"},
      {"not UTF-8 between members", "{\"a\": 1,\xC3\xA9 \"b\": 2}"},
      {"control character in a key", "{\"a\tb\": 1}"},
      {"repeated key, first an object", R"({"a": {"x": 1}, "a": [2], "b": {"a": 1, "a": null}})"},
      {"escaped keys", R"({"\u0061": 1, "a\nb": {"\"": true}, "q\\": "\\\"]}"})"},
      {"numbers of every kind", R"([0, -0, -7, 18446744073709551616, 1e-400, 2.5e-06, -9223372036854775809])"},
      {"numbers as members", R"({"a":0,"b":-0,"c":1e-400,"d":18446744073709551616,"e":-1.5e+3})"},
      {"the largest doubles", R"([1e308, 1.7976931348623157e308, 0.00017976931348623157e312, 17976931348623157e292])"},
      {"just past the largest double", R"([1, 1.7976931348623159e308])"},
      {"past it by the exponent", R"({"a": 0.1e310})"},
      {"past it by the digits", "[" + std::string(310, '9') + ".5]"},
      {"past it in a member", R"({"a": {"b": -1e309}})"},
      {"zeros of every size", R"([0e999999999999, 0.000e-5, -0.0e400, 00])"},
      {"a huge negative exponent", R"([1e-99999999999999])"},
      {"a number and the end", R"({"a":12)"},
      {"words", R"({"a":true,"b":false,"c":null,"d":tru,"e":1})"},
      {"trailing characters", R"({"a": 1} x)"},
      {"trailing comma in a member", R"({"a": [1,], "b": 2})"},
      {"trailing comma at the root", R"({"a": 1,})"},
      {"trailing comma in an array taken by element", R"({"data": [1,]})"},
      {"arrays in arrays", R"({"data":[[1,[2]],{"a":[3,{"b":"]"}]},"x\"]",1,null],"more":[]})"},
      {"empty arrays and objects", R"({"data":[],"e":{},"f":[{}],"data":[ ]})"},
      {"missing colon", R"({"a" 1})"},
      {"missing comma", R"({"data":[1 2]})"},
      {"comma first", R"({"data":[,1]})"},
      {"brackets that do not match", R"({"data":[{"a":1]]})"},
      {"byte order mark", "\xEF\xBB\xBF{\"a\": 1}"},
      {"blanks everywhere", " \r\n\t{ \"data\" :\n[ 1 ,\t{ } ] , \"b\" : \"c\" }\n "},
      {"other blanks", "{\"a\":\f1}"},
      {"a listing",
       R"({"data":[{"model_name":"a","litellm_params":{"model":"p/a","rpm":60},"model_info":{"id":"u1",)"
       R"("mode":"chat","max_tokens":16384,"input_cost_per_token":2.5e-06,"supports_vision":true}},)"
       R"({"model_name":"b","model_info":{"mode":"embedding","output_vector_size":3072}}],"object":"list"})"},
      {"text of every kind",
       "{\"data\":[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"\\u00e9\\ud83d\\ude00\",\"\\/\\b\\f\\n\\r\\t\"],"
       "\"\xE2\x82\xAC\":\"\\u0000\"}"},
      {"members after the array", R"({"data":[{"id":"x"}],"data":{"id":"y"},"after":[1,2,3],"more":[[],[[]]]})"},
      {"one member", R"({"k":"v"})"},
      {"nothing", "{}"},
      {"scalar root", R"("text")"},
      {"array root", R"([{"a":1}])"},
      {"empty", ""},
      {"cut short", R"({"data":[{"a":"b)"},
      {"too deep", "{\"a\": " + std::string(300, '[') + std::string(300, ']') + "}"},
      {"deep enough", std::string(256, '[') + std::string(256, ']')},
      {"one too deep", "{\"a\": " + std::string(256, '[') + std::string(256, ']') + "}"},
      {"one too deep in an element", "{\"data\": [" + std::string(255, '[') + std::string(255, ']') + "]}"},
      {"deep enough in an element", "{\"data\": [" + std::string(254, '[') + std::string(254, ']') + "]}"},
  };
  for (const auto& f : testing::suite_files()) texts.push_back({"json5-tests/" + f.name, f.text});
  auto cases = read_json(testing::read_file(testing::formats_test_dir() / "data" / "json5_cases.json"));
  // This uses EXPECT rather than ASSERT because fatal assertions need a function that returns
  // void.
  EXPECT_TRUE(cases.ok());
  if (cases)
    for (const auto& c : *cases) texts.push_back({c["name"].get<std::string>(), c["input"].get<std::string>()});
  return texts;
}

TEST(JsonStream, EveryWayOfReadingAgreesWithTheTreeRead) {
  auto texts = stream_corpus();
  JsonReadOptions refuse;
  refuse.refuse_repeated_keys = true;
  JsonReadOptions bom;
  bom.skip_bom = true;
  const JsonReadOptions json5{JsonSyntax::json5};
  // Each text runs under the defaults, repeated-key refusal, byte-order-mark skipping and JSON5
  // syntax.
  for (const auto& [name, text] : texts)
    for (const auto& options : {JsonReadOptions{}, refuse, bom, json5}) expect_stream_reads_alike(text, options, name);
}

// What a JsonObjectStream hands over, fed in parts of `part` bytes, as one
// value: its members, "data" and "more" rebuilt from their elements.
std::string streamed(std::string_view text, size_t part) {
  // Members under "data" and "more" are taken element by element. Every failure collapses to the
  // single word "error".
  auto r = testing::streamed_object(text, part, [](std::string_view key) { return key == "data" || key == "more"; });
  return r ? shown_deep(*r) : "error";
}

// A text arriving in parts of any size reads as the whole text does, when
// its root is an object; anything else is refused.
TEST(JsonStream, ATextInPartsReadsAsTheWholeText) {
  size_t read = 0;
  for (const auto& [name, text] : stream_corpus()) {
    auto tree = read_json(text);
    // The object stream reads object roots only, so a valid array or scalar root is expected to
    // fail as well.
    std::string expected = tree && tree->is_object() ? shown_deep(*tree) : "error";
    read += expected != "error";
    // text.size() + 1 hands the whole text over in a single part, and 1 byte splits every token.
    for (size_t part : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, text.size() + 1})
      EXPECT_EQ(streamed(text, part), expected) << name << " in parts of " << part;
  }
  // At least 15 texts must read, so the test cannot pass just by every text failing alike.
  EXPECT_GE(read, 15u);
}

TEST(JsonStream, ACursorIsTakenOnce) {
  // A cursor's value can be taken once, and a call that asks for the wrong kind takes nothing and
  // returns false.
  auto r = read_json_stream(R"({"a": [1, 2], "b": "x"})", {}, [](JsonCursor& root) {
    root.members([](std::string_view key, JsonCursor& value) {
      if (key == "b") {
        std::string text;
        EXPECT_TRUE(value.read_string(text));
        EXPECT_EQ(text, "x");
        return;
      }
      // Of another kind: nothing is taken.
      EXPECT_FALSE(value.members([](std::string_view, JsonCursor&) { ADD_FAILURE(); }));
      std::string text;
      EXPECT_FALSE(value.read_string(text));
      std::vector<std::string> seen;
      EXPECT_TRUE(value.elements([&](JsonCursor& e) {
        json n;
        EXPECT_TRUE(e.read(n));
        // A second read of the same element fails.
        EXPECT_FALSE(e.read(n));
        seen.push_back(shown(n));
      }));
      EXPECT_EQ(seen, (std::vector<std::string>{"u:1", "u:2"}));
      json again;
      // elements() has already taken the array, so read() now fails.
      EXPECT_FALSE(value.read(again));
    });
  });
  EXPECT_TRUE(r.ok()) << r.error();
}

TEST(StrictJson, ReadValuesRoundTripThroughTheSortedWriter) {
  auto r = read_json(R"({"z": [1, -2, 3.5, "x"], "a": {"k": false}})");
  ASSERT_TRUE(r.ok());
  auto text = write_json_sorted(*r);
  ASSERT_TRUE(text.ok());
  auto again = read_json(*text);
  ASSERT_TRUE(again.ok());
  // json_equal keeps kinds apart, so this holds only if the writer keeps -2 an integer and 3.5 a
  // double.
  EXPECT_TRUE(json_equal(*r, *again));
}

}  // namespace
}  // namespace tessary
