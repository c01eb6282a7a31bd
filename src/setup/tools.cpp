#include "setup/tools.hpp"

#include <cstdlib>

#include "setup/claude/claude_tool.hpp"
#include "setup/codex/codex_tool.hpp"
#include "setup/opencode/opencode_tool.hpp"

namespace tessary {

namespace {

const ToolSetup* const kToolSetups[] = {&kClaudeSetup, &kCodexSetup, &kOpenCodeSetup};

}  // namespace

std::span<const ToolSetup* const> tool_setups() { return kToolSetups; }

const ToolSetup& tool_setup(ToolId tool) {
  for (const ToolSetup* setup : kToolSetups)
    if (setup->tool == tool) return *setup;
  std::abort();  // every ToolId has its description (tested)
}

}  // namespace tessary
