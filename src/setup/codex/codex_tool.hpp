// Codex as the rest of the system sees it: its facts and its one option, its
// home, and the variable earlier versions set for it. Its description
// (codex_tool.cpp) registers them.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/tool_facts.hpp"

namespace tessary {

// Whether Codex also sends the user's own OpenAI sign-in to the provider.
inline constexpr std::string_view kRequiresOpenaiAuth = "requiresOpenaiAuth";
inline constexpr ToolOption kCodexOptions[] = {{kRequiresOpenaiAuth, true}};

inline constexpr ToolFacts kCodexFacts{
    .id = "codex",
    .display_name = "Codex",
    .runs_cli = true,
    .processes = {"codex.app", "/@openai/codex/bin/codex.js", {"/windowsapps/", "/codex/app/"}, ""},
    .options = kCodexOptions,
};

inline constexpr std::array<std::string_view, 1> CODEX_ENV_NAMES = {"OPENAI_API_KEY"};

// CODEX_HOME when set and not empty (relative to the current folder), else
// <profile>/.codex: config.toml and the catalog live here; nothing without a
// profile folder.
std::optional<std::filesystem::path> codex_home();

}  // namespace tessary
