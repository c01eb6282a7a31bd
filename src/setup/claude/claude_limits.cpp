#include "setup/claude/claude_limits.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/text.hpp"
#include "setup/claude/claude_env.hpp"

namespace tessary {

namespace {

// A Claude model's handling as Claude Code 2.1.348 gives it to a row that
// behaves as that model (measured): the output tokens it asks for, at most
// `ceiling` under CLAUDE_CODE_MAX_OUTPUT_TOKENS and `usual` without.
struct Handling {
  std::string_view model;  // empty: a model Claude Code does not know
  uint64_t usual, ceiling;
};

// Thinking and an effort; a window of a million tokens.
constexpr Handling kUnknown{"", 32000, 128000};
// Thinking with a budget below the output limit, no effort; 200,000 tokens.
constexpr Handling kThinking[] = {{"claude-haiku-4-5", 32000, 64000}, {"claude-opus-4-1", 32000, 32000}};
// Neither thinking nor an effort; 200,000 tokens. Highest ceiling first.
constexpr Handling kNoThinking[] = {{"claude-3-7-sonnet-20250219", 32000, 64000},
                                    {"claude-3-5-haiku-20241022", 8192, 8192},
                                    {"claude-3-haiku-20240307", 4096, 4096}};
// For a model that does not reason and states no output limit: the lowest
// ask of a model of that kind that most gateways serve.
constexpr const Handling& kNoThinkingUnstated = kNoThinking[1];

uint64_t asked(const Handling& h, std::optional<uint64_t> limit) {
  return limit ? std::min(*limit, h.ceiling) : h.usual;
}

// The first handling that asks for no more than `limit`; the last one when
// none does (Claude Code has nothing lower).
template <size_t N>
const Handling& first_within(const Handling (&list)[N], uint64_t limit, std::optional<uint64_t> global) {
  for (const auto& h : list)
    if (asked(h, global) <= limit) return h;
  return list[N - 1];
}

const Handling& row_handling(const ModelInfo& model, std::optional<uint64_t> global) {
  const auto& limit = model.max_output_tokens;
  if (model.reasoning_off) return limit ? first_within(kNoThinking, *limit, global) : kNoThinkingUnstated;
  if (!limit || asked(kUnknown, global) <= *limit) return kUnknown;
  for (const auto& h : kThinking)
    if (asked(h, global) <= *limit) return h;
  // Below every ceiling of a model that thinks: it is asked without thinking.
  return first_within(kNoThinking, *limit, global);
}

}  // namespace

bool claude_alias_name(std::string_view id) {
  std::string name = ascii_lower(id);
  if (name.ends_with("[1m]")) name.resize(name.size() - 4);
  for (std::string_view alias : {"opus", "sonnet", "haiku", "fable", "best", "opusplan", "default"})
    if (name == alias) return true;
  return false;
}

ClaudeLimits plan_claude_limits(std::string_view selected, const std::vector<ModelInfo>& models,
                                bool reads_model_settings) {
  ClaudeLimits out;
  const ModelInfo* chosen = nullptr;
  for (const auto& m : models)
    if (trim_unicode_space(m.id) == selected) {
      chosen = &m;
      break;
    }
  std::optional<uint64_t> global = chosen ? chosen->max_output_tokens : std::nullopt;
  if (global) out.env.emplace_back(kClaudeMaxOutputTokens, std::to_string(*global));

  // Only a model Claude Code does not know takes a window below the
  // per-model minimum, and only one for all such models: the selected
  // model's. One that does not reason then has its row unmapped, and thinking
  // and effort turned off, for every model.
  bool small_window = chosen && chosen->context_window && *chosen->context_window < kClaudeMinCompactWindow;
  bool selected_unmapped = small_window && chosen->reasoning_off && global;
  if (small_window) out.env.emplace_back(kClaudeMaxContextTokens, std::to_string(*chosen->context_window));
  if (selected_unmapped) {
    out.env.emplace_back(kClaudeDisableThinking, "1");
    out.env.emplace_back(kClaudeEffortLevel, "auto");
  }
  // Older Opus names are otherwise sent as the model set for the Opus alias.
  out.env.emplace_back(kClaudeKeepModelNames, "1");
  if (!reads_model_settings) return out;

  std::set<std::string> seen;
  for (const auto& m : models) {
    std::string id(trim_unicode_space(m.id));
    if (id.empty() || !seen.insert(id).second) continue;
    if (m.context_window && *m.context_window >= kClaudeMinCompactWindow) out.compact_windows[id] = *m.context_window;
    if (id == selected && selected_unmapped) continue;
    const Handling& h = row_handling(m, global);
    if (!h.model.empty()) out.behaves_as.emplace(id, std::string(h.model));
  }
  return out;
}

}  // namespace tessary
