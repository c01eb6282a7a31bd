// Reading the tools' versions from their "--version" output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

// The time limit of every "--version" run.
inline constexpr uint64_t kVersionTimeoutSeconds = 5;

// The first line of the output that is not blank, trimmed of Unicode white
// space; lines end at "\n", with one "\r" before it removed. Ill-formed UTF-8
// reads as U+FFFD.
std::optional<std::string> first_version_line(std::string_view output);

// Runs the executable with "--version" (at most 5 seconds, then it is ended
// with its process group) and gives its version line; nothing when it fails
// to start, runs too long, exits with a code other than 0 or prints no line.
std::optional<std::string> probe_tool_version(const std::string& path);

// A version as three numbers: major, minor, patch.
using ToolVersion = std::array<uint64_t, 3>;

// The first white-space-separated word of the output, less any leading "v",
// as three decimal numbers (each may carry one leading "+", as an unsigned
// number's text may); nothing otherwise.
std::optional<ToolVersion> version_of_text(std::string_view output);

enum class VersionStatus { Ok, TooOld, Undetermined };

// Ok for the version of the output (version_of_text) at `minimum` or later.
VersionStatus version_status(std::string_view output, const ToolVersion& minimum);

// Runs the executable with "--version" (at most 5 seconds) and gives its
// whole output, trimmed, when its version is at `minimum` or later; nothing
// when there is no executable, it fails or its version cannot be told; the
// error `too_old`, or a temporary-file or read failure's text.
Result<std::optional<std::string>> required_version_of(const std::optional<std::string>& path,
                                                       const ToolVersion& minimum, std::string_view too_old);

}  // namespace tessary
