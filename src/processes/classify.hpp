// Which running programs belong to a tool: its command-line executable, its
// desktop application, a script runtime running its script, and the ChatGPT
// desktop application, which counts for every tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct ProcessMatch {
  std::string program;  // the tool's id, or "chatgpt"
  bool isApp = false;
  bool operator==(const ProcessMatch&) const = default;
};

// The ids of the registered tools (core/tool_facts.hpp), compared exactly.
bool is_known_tool(std::string_view tool);

// A tool's display name ("Claude Code", "Codex", ...), and "ChatGPT" for
// anything else.
std::string_view display_name(std::string_view program);

// True when any "."-separated part of the text is empty or holds a character
// other than 0 to 9.
bool has_non_digit_part(std::string_view text);

// The match of an executable path and its command line under the tool, or
// nothing. Paths are compared with "\" read as "/" and letters lower-cased.
std::optional<ProcessMatch> classify_process(std::string_view path, const std::vector<std::string>& args,
                                             std::string_view tool);

}  // namespace tessary
