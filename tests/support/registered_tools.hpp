// Three coding tools shaped as the real ones (ids, names, process names and
// Codex's one option, as their folders under src/setup/ give them),
// registered for the test programs of the folders below setup/: those link
// no tool folder, so no tool registers itself there.
#pragma once

#include "core/tool_facts.hpp"

namespace tessary::testing {

inline constexpr ToolOption kFixtureCodexOptions[] = {{"requiresOpenaiAuth", true}};

// clang-format off
inline constexpr ToolFacts kFixtureTools[] = {
    {"claude", "Claude Code", true, {"", "/@anthropic-ai/claude-code/cli.js", {}, "/.local/share/claude/versions/"}, {}},
    {"codex", "Codex", true, {"codex.app", "/@openai/codex/bin/codex.js", {"/windowsapps/", "/codex/app/"}, ""},
     kFixtureCodexOptions},
    {"opencode", "OpenCode", false, {"opencode.app", "/opencode-ai/bin/opencode", {}, ""}, {}},
};
// clang-format on

inline const bool kFixtureToolsRegistered = [] {
  for (const ToolFacts& tool : kFixtureTools) register_tool_facts(tool);
  return true;
}();

}  // namespace tessary::testing
