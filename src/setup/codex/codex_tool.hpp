// The Codex CLI as the shared apply, restore and MCP registration see it.
#pragma once

#include "setup/tool_setup.hpp"

namespace tessary {

extern const ToolSetup kCodexSetup;

}  // namespace tessary
