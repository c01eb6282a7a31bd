// Small text helpers shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Fills each "{}" of a message template, in order, with the next argument.
// Braces inside the arguments are never read as placeholders.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one per
// maximal ill-formed subpart (the rule browsers and most runtimes follow).
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Decodes the well-formed UTF-8 sequence at bytes[i] into `cp` and gives its
// length, or 0 when the bytes there are ill-formed (or i is at the end).
size_t decode_utf8(std::string_view bytes, size_t i, char32_t& cp);

// The text in double quotes with the escapes of a debug listing ("\n", "\"",
// "\u{1b}" for other control characters): how a fault's message is quoted.
std::string debug_quote(std::string_view text);

// ASCII classes and case folding, independent of the process locale. A
// character may come as an int, as a parser's end mark does.
constexpr bool ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_hex_digit(int c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The value of a character that is ascii_hex_digit.
constexpr int hex_digit_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

// ASCII digits only, at least one, within 64 bits; nothing otherwise.
std::optional<uint64_t> parse_decimal(std::string_view text);

// The byte length of the Unicode White_Space character that `text` starts
// with, or 0. `text` must be valid UTF-8.
size_t unicode_space_at(std::string_view text);
// `text` without Unicode White_Space at either end (valid UTF-8 in).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tessary
