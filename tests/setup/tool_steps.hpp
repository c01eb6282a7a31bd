// Each tool's own apply and restore steps, called directly (no settings
// lock, no gateway check), against the files of the current HOME.
#pragma once

#include <string>
#include <string_view>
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

// Each tool's own steps, by its id: "alpha" or "beta" as the model.
struct ToolSteps {
  std::string_view tool;
  Result<void> (*apply)(const std::string& model);
  Result<void> (*restore)();
};

inline const ToolSteps kToolSteps[] = {
    {"claude",
     [](const std::string& model) -> Result<void> {
       const std::vector<ModelInfo> models = step_models();
       auto picker = build_claude_model_picker(model, models);
       if (!picker) return err(picker.error());
       return step_done(write_claude_config("http://127.0.0.1:9", "sk-gw", model, *picker, models,
                                            plan_claude_limits(model, models, true)));
     },
     [] { return step_done(remove_claude_config()); }},
    {"codex",
     [](const std::string& model) {
       return step_done(
           write_codex_config("http://127.0.0.1:9/v1", "sk-gw", model, false, {"alpha", "beta"}, step_models()));
     },
     [] { return step_done(remove_codex_config()); }},
    {"opencode",
     [](const std::string& model) { return step_done(write_opencode_config("http://127.0.0.1:9/v1", "sk-gw", model)); },
     [] { return step_done(remove_opencode_config()); }},
};

// The steps of a tool; a tool without any fails the test that asks.
inline const ToolSteps* tool_steps(std::string_view tool) {
  for (const ToolSteps& steps : kToolSteps)
    if (steps.tool == tool) return &steps;
  return nullptr;
}

inline Result<void> apply_tool(const std::string& tool, const std::string& model) {
  const ToolSteps* steps = tool_steps(tool);
  if (!steps) return err("no steps for the tool " + tool);
  return steps->apply(model);
}

inline Result<void> restore_tool(const std::string& tool) {
  const ToolSteps* steps = tool_steps(tool);
  if (!steps) return err("no steps for the tool " + tool);
  return steps->restore();
}

}  // namespace tessary::testing
