// Our JSON reader: strict JSON (RFC 8259) or JSON5, into nlohmann values.
// Unlike nlohmann's parser it can refuse repeated keys, never skips a byte
// order mark in strict mode unless asked, and its errors carry no excerpt of
// the input (a settings file may hold an API key).
#pragma once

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

}  // namespace tessary
