// Values rebuilt through the JSON reader's cursors, for checking that every
// way of reading a text gives what read_json gives.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "formats/json_reader.hpp"

namespace tessary::testing {

// The value rebuilt member by member and element by element, each other
// value read whole.
inline nlohmann::json rebuilt(JsonCursor& at) {
  nlohmann::json out;
  switch (at.kind()) {
    case JsonCursor::Kind::object:
      out = nlohmann::json::object();
      at.members([&](std::string_view key, JsonCursor& value) { out[std::string(key)] = rebuilt(value); });
      break;
    case JsonCursor::Kind::array:
      out = nlohmann::json::array();
      at.elements([&](JsonCursor& element) { out.push_back(rebuilt(element)); });
      break;
    default:
      at.read(out);
  }
  return out;
}

// What a JsonObjectStream hands over, fed in parts of `part` bytes, as one
// object: the arrays of the keys `by_element` picks rebuilt from their
// elements, the other members whole.
inline Result<nlohmann::json> streamed_object(std::string_view text, size_t part,
                                              const std::function<bool(std::string_view key)>& by_element) {
  nlohmann::json out = nlohmann::json::object();
  std::string array_key;
  JsonObjectStream stream({
      [&](std::string_view key) {
        if (!by_element(key)) return false;
        array_key = std::string(key);
        out[array_key] = nlohmann::json::array();
        return true;
      },
      [&](std::string_view key, JsonCursor& value) { out[std::string(key)] = rebuilt(value); },
      [&](JsonCursor& element) { out[array_key].push_back(rebuilt(element)); },
  });
  for (size_t i = 0; i < text.size(); i += part) stream.feed(text.substr(i, part));
  auto finished = stream.finish();
  if (!finished) return std::move(finished).take_error();
  return out;
}

}  // namespace tessary::testing
