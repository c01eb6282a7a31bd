// The coding tools' setup descriptions, one per ToolId.
#pragma once

#include <span>

#include "core/tool_id.hpp"
#include "setup/tool_setup.hpp"

namespace tessary {

// In kAllTools order.
std::span<const ToolSetup* const> tool_setups();

const ToolSetup& tool_setup(ToolId tool);

}  // namespace tessary
