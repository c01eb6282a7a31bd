// JSON equality and the two written forms of the JSON files the system writes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace tessary {

// Structural equality that keeps number kinds apart: a non-negative whole
// number, a negative whole number and a number with a fraction or exponent
// are never equal to one of another kind (nlohmann's == calls 1 and 1.0
// equal). The kind follows the sign, not nlohmann's storage type, so a
// parsed 5 (unsigned) equals json(5) built in code (signed).
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);
bool json_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// The tool files' form: object keys in ascending byte order at every level,
// two-space indentation, one final line break. Non-ASCII text as UTF-8.
// Fails, writing nothing, on Infinity or NaN (JSON has no such numbers) and
// on a string that is not valid UTF-8.
Result<std::string> write_json_sorted(const nlohmann::json& value);

// The form of the system's own records: members in the order they were
// added (nested plain `json` objects stay in byte order), two-space
// indentation, no final line break. Fails like write_json_sorted.
Result<std::string> write_json_declared(const nlohmann::ordered_json& value);

// A tool file that began with a UTF-8 byte-order mark keeps it: `text` with
// the mark in front when `read` started with one.
std::string keep_byte_order_mark(std::string_view read, std::string text);

}  // namespace tessary
