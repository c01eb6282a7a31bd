// Each tool's own apply and restore steps, called directly (no settings
// lock, no gateway check), against the files of the current HOME.
#pragma once

#include <string>
#include <vector>

#include "gateway/model_info.hpp"
#include "setup/claude/claude_effort.hpp"
#include "setup/claude/claude_settings.hpp"
#include "setup/codex/codex_config.hpp"
#include "setup/opencode/opencode_config.hpp"

namespace tessary::testing {

inline std::vector<ModelInfo> step_models() {
  std::vector<ModelInfo> out(2);
  out[0].id = "alpha";
  out[1].id = "beta";
  return out;
}

template <class T>
Result<void> step_done(const Result<T>& r) {
  if (!r) return err(r.error());
  return Ok{};
}

// "claude", "codex" or "opencode", with "alpha" or "beta".
inline Result<void> apply_tool(const std::string& tool, const std::string& model) {
  const std::vector<ModelInfo> models = step_models();
  if (tool == "claude") {
    auto picker = build_claude_model_picker(model, models);
    if (!picker) return err(picker.error());
    return step_done(write_claude_config("http://127.0.0.1:9", "sk-gw", model, *picker, models,
                                         plan_claude_limits(model, models, true)));
  }
  if (tool == "codex")
    return step_done(write_codex_config("http://127.0.0.1:9/v1", "sk-gw", model, false, {"alpha", "beta"}, models));
  return step_done(write_opencode_config("http://127.0.0.1:9/v1", "sk-gw", model));
}

inline Result<void> restore_tool(const std::string& tool) {
  if (tool == "claude") return step_done(remove_claude_config());
  if (tool == "codex") return step_done(remove_codex_config());
  return step_done(remove_opencode_config());
}

}  // namespace tessary::testing
