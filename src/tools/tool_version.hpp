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

enum class ClaudeVersionStatus { Ok, TooOld, Undetermined };

// A Claude Code version: major, minor, patch.
using ClaudeVersion = std::array<uint64_t, 3>;

// The first white-space-separated word of the output, less any leading "v",
// as three decimal numbers (each may carry one leading "+", as an unsigned
// number's text may); nothing otherwise.
std::optional<ClaudeVersion> claude_version_of_text(std::string_view output);

// Claude Code 2.1.251 or later is Ok: the first white-space-separated word of
// the output, less any leading "v", must be three decimal numbers (each may
// carry one leading "+", as an unsigned number's text may).
ClaudeVersionStatus claude_version_status(std::string_view output);

// The one text, in both languages, for a Claude Code that is too old.
inline constexpr std::string_view kClaudeTooOld =
    "Claude Code 2.1.251 이상으로 업데이트하세요. / Update Claude Code to 2.1.251 or later.";

// The installed Claude Code's version text (its whole output, trimmed), when
// it is recent enough; nothing when it is absent or its version cannot be
// told; the error kClaudeTooOld, or a temporary-file or read failure's text.
Result<std::optional<std::string>> claude_code_version();
// The same for a given executable (nothing when there is none).
Result<std::optional<std::string>> claude_code_version_of(const std::optional<std::string>& path);

}  // namespace tessary
