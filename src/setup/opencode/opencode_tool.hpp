// OpenCode as the shared apply and restore see it.
#pragma once

#include "setup/tool_setup.hpp"

namespace tessary {

extern const ToolSetup kOpenCodeSetup;

}  // namespace tessary
