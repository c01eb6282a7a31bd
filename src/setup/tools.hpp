// The coding tools' setup descriptions: those of the tool folders linked
// into the program (each registers its own, tool_setup.hpp).
#pragma once

#include <span>
#include <string_view>

#include "setup/apply_result.hpp"
#include "setup/tool_setup.hpp"

namespace tessary {

// In id order, the order of known_tools().
std::span<const ToolSetup* const> tool_setups();

// The description of the tool an id names exactly; nothing for any other text.
const ToolSetup* find_tool_setup(std::string_view id);

// Gives the answer every tool's parts: null where the step wrote none.
void add_missing_answer_parts(ApplyResult& result);

}  // namespace tessary
