// The ANTHROPIC_* variables the product sets for Claude Code, named once:
// settings.json's `env` keys, the legacy user variables of earlier versions
// and the keys a restore removes are all drawn from the table below.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tessary {

inline constexpr std::string_view kAnthropicBaseUrl = "ANTHROPIC_BASE_URL";
inline constexpr std::string_view kAnthropicAuthToken = "ANTHROPIC_AUTH_TOKEN";
inline constexpr std::string_view kAnthropicApiKey = "ANTHROPIC_API_KEY";
inline constexpr std::string_view kAnthropicModel = "ANTHROPIC_MODEL";

// What the product puts in a variable.
enum class ClaudeEnvUse {
  endpoint,  // the gateway's endpoint
  token,     // the API key, as the bearer token
  user_key,  // the user's own Anthropic key: set by earlier versions, taken out by an apply
  model,     // the chosen model (the main one and each picker family's)
  retired,   // set by earlier versions only
};

struct ClaudeEnvName {
  std::string_view name;
  ClaudeEnvUse use;
};

// Every one, in the order the legacy cleanup reports them.
inline constexpr ClaudeEnvName kClaudeEnv[] = {
    {kAnthropicBaseUrl, ClaudeEnvUse::endpoint},
    {kAnthropicAuthToken, ClaudeEnvUse::token},
    {kAnthropicApiKey, ClaudeEnvUse::user_key},
    {kAnthropicModel, ClaudeEnvUse::model},
    {"ANTHROPIC_SMALL_FAST_MODEL", ClaudeEnvUse::retired},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL_NAME", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL_NAME", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_FABLE_MODEL", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_FABLE_MODEL_NAME", ClaudeEnvUse::model},
    {"ANTHROPIC_DEFAULT_MODEL", ClaudeEnvUse::retired},
};

// The legacy user variables: every name of the table.
inline constexpr auto CLAUDE_ENV_NAMES = [] {
  std::array<std::string_view, std::size(kClaudeEnv)> names{};
  std::ranges::transform(kClaudeEnv, names.begin(), &ClaudeEnvName::name);
  return names;
}();

// The `env` keys an apply sets to the model.
inline constexpr auto kClaudeModelEnvKeys = [] {
  std::array<std::string_view, std::ranges::count(kClaudeEnv, ClaudeEnvUse::model, &ClaudeEnvName::use)> keys{};
  size_t i = 0;
  for (const auto& entry : kClaudeEnv)
    if (entry.use == ClaudeEnvUse::model) keys[i++] = entry.name;
  return keys;
}();

// Whether a restore takes the `env` key out as the product's: a name of the
// table, or a picker family's model variable of any family
// (ANTHROPIC_DEFAULT_{family}_MODEL and _MODEL_NAME). ANTHROPIC_API_KEY is
// the product's only where it holds the gateway's key, which the caller
// decides.
constexpr bool claude_gateway_env_key(std::string_view key) {
  if (std::ranges::find(kClaudeEnv, key, &ClaudeEnvName::name) != std::end(kClaudeEnv)) return true;
  return key.starts_with("ANTHROPIC_DEFAULT_") && (key.ends_with("_MODEL") || key.ends_with("_MODEL_NAME"));
}

// The variables of Claude Code's own that an apply sets beside the gateway's
// (the limits it cannot be told per model, and its handling of model names).
// Each is taken back by the restore only while it holds what the apply
// wrote, and the user's own value put back.
inline constexpr std::string_view kClaudeMaxOutputTokens = "CLAUDE_CODE_MAX_OUTPUT_TOKENS";
inline constexpr std::string_view kClaudeMaxContextTokens = "CLAUDE_CODE_MAX_CONTEXT_TOKENS";
inline constexpr std::string_view kClaudeKeepModelNames = "CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP";
inline constexpr std::string_view kClaudeDisableThinking = "CLAUDE_CODE_DISABLE_THINKING";
inline constexpr std::string_view kClaudeEffortLevel = "CLAUDE_CODE_EFFORT_LEVEL";
inline constexpr std::string_view kClaudeTuningEnv[] = {
    kClaudeMaxOutputTokens, kClaudeMaxContextTokens, kClaudeKeepModelNames, kClaudeDisableThinking, kClaudeEffortLevel};

}  // namespace tessary
