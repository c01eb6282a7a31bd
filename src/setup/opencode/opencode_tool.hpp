// OpenCode as the rest of the system sees it: its facts. Its description
// (opencode_tool.cpp) registers them; where its file is, opencode_config.hpp
// says.
#pragma once

#include "core/tool_facts.hpp"

namespace tessary {

inline constexpr ToolFacts kOpenCodeFacts{
    .id = "opencode",
    .display_name = "OpenCode",
    .runs_cli = false,
    .processes = {"opencode.app", "/opencode-ai/bin/opencode", {}, ""},
    .options = {},
};

}  // namespace tessary
