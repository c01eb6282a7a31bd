// Paths to and from UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

// A path from UTF-8 text (an environment variable, a setting, the page's
// input), and a path as UTF-8 text for an answer or a message. The narrow
// path constructor and string() would use the ANSI code page on Windows; on
// Linux both keep the bytes as they are, valid UTF-8 or not.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tessary
