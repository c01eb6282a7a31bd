// Small text helpers shared by every subsystem.
#pragma once

#include <cstddef>
#include <initializer_list>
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

// ASCII-only case folding, independent of the process locale.
std::string ascii_lower(std::string_view text);

// The byte length of the Unicode White_Space character that `text` starts
// with, or 0. `text` must be valid UTF-8.
size_t unicode_space_at(std::string_view text);
// `text` without Unicode White_Space at either end (valid UTF-8 in).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tessary
