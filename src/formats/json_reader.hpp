// Our JSON reader: strict JSON (RFC 8259) or JSON5, into nlohmann values.
// Unlike nlohmann's parser it can refuse repeated keys, never skips a byte
// order mark in strict mode unless asked, and its errors carry no excerpt of
// the input (a settings file may hold an API key).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace tessary {

enum class JsonSyntax {
  strict,  // RFC 8259
  json5,   // comments, trailing commas, identifier keys, single quotes, hex, ...
};

struct JsonReadOptions {
  JsonSyntax syntax = JsonSyntax::strict;
  // A key given twice in one object fails the read; otherwise the last wins.
  bool refuse_repeated_keys = false;
  // Strict mode only: skip one U+FEFF at the very start (JSON5 always does).
  bool skip_bom = false;
};

// The whole text as one JSON value, white space (and in JSON5 comments)
// around it allowed. Whole numbers keep their kind: unsigned when >= 0,
// signed when < 0; a fraction or an exponent gives a double, and so does a
// whole number too large for 64 bits. "-0" reads as the double -0.0.
// Errors read "{message} at line {L} column {C}", both counted from 1, the
// column in characters.
Result<nlohmann::json> read_json(std::string_view text, JsonReadOptions options = {});

class JsonParser;

// A value of a text being read by read_json_stream, at its place in the
// text. Its reader takes it once: whole, member by member, element by
// element, or not at all (it is then checked and passed over). Each call
// fails when the value is of another kind, was taken already, or the text
// stopped being JSON on the way (the whole read then fails).
class JsonCursor {
 public:
  enum class Kind { object, array, string, number, boolean, null };
  // From the value's first character; `number` for anything else.
  Kind kind() const;
  // The value as read_json gives it.
  bool read(nlohmann::json& out);
  bool read_string(std::string& out);
  // The members in the text's order, a repeated key each time it comes.
  bool members(const std::function<void(std::string_view key, JsonCursor& value)>& each);
  bool elements(const std::function<void(JsonCursor& element)>& each);

 private:
  friend class JsonParser;
  JsonCursor(JsonParser* parser, int depth) : parser_(parser), depth_(depth) {}
  JsonParser* parser_;
  int depth_;
  bool used_ = false;
};

// Reads the text as read_json does (the same syntax, checks, limits and
// errors), handing its root value to `visit` instead of building it: what
// `visit` does not take is checked without being built. Parts taken before
// an error further on were read from a text that is then refused.
Result<void> read_json_stream(std::string_view text, JsonReadOptions options,
                              const std::function<void(JsonCursor& root)>& visit);

// A JSON text read as it arrives, part by part, whose root must be an
// object: strict JSON with the checks, limits and number kinds of read_json.
// Each member of the root is handed over once it has arrived whole, or, when
// its value is an array that the handler takes by element, each element
// once that has; only what is being read is held, never the whole text.
// An error's place, where it names one, counts within the member or element
// being read, not within the whole text.
class JsonObjectStream {
 public:
  struct Handler {
    // Whether the elements of the array `key` holds come one by one.
    std::function<bool(std::string_view key)> by_element;
    // A member's value, whole; an array taken by element comes as elements.
    std::function<void(std::string_view key, JsonCursor& value)> member;
    std::function<void(JsonCursor& element)> element;
  };

  explicit JsonObjectStream(Handler handler);
  ~JsonObjectStream();
  JsonObjectStream(const JsonObjectStream&) = delete;
  JsonObjectStream& operator=(const JsonObjectStream&) = delete;

  // The next part of the text; nothing more is read after an error.
  void feed(std::string_view part);
  // After the last part: fails when the text was not a JSON object.
  Result<void> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessary
