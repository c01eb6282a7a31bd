#include "setup/restore.hpp"

#include "core/locale.hpp"
#include "core/text.hpp"
#include "core/tool_id.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply.hpp"
#include "setup/claude/claude_env.hpp"
#include "setup/claude/claude_settings.hpp"
#include "setup/codex/codex_config.hpp"
#include "setup/opencode/opencode_config.hpp"
#include "setup/step_failure.hpp"

namespace tessary {

namespace {

constexpr BilingualText kCodexReset{
    "Codex의 활성 Tessary provider 선택을 초기화하고 이전 모델 설정을 되돌렸습니다. Tessary provider 정의는 "
    "유지됩니다. Codex CLI를 다시 실행하면 공식 OAuth 로그인을 사용합니다.",
    "Reset the active Tessary provider selection in Codex and put back the model settings it had before. The "
    "Tessary provider definition was preserved. Restart Codex CLI to use the official OAuth login.",
};
constexpr BilingualText kOpenCodeReset{
    "OpenCode의 모델 선택을 초기화하고 Tessary provider를 제거했습니다. 다른 provider 정의와 plugin 설정은 "
    "유지됩니다.",
    "Reset the OpenCode model selection and removed the Tessary provider. Other provider definitions and plugin "
    "settings are unchanged.",
};
constexpr BilingualText kClaudeReset{
    "Claude provider·모델·환경변수 오버라이드를 초기화했습니다. Claude Code를 다시 실행하면 공식 로그인과 기본 "
    "모델을 사용합니다.",
    "Reset Claude provider, model, and environment-variable overrides. Restart Claude Code to use the official "
    "login and default models.",
};

struct RestoreStep {
  ToolId tool;
  Result<std::optional<WrittenFile>> (*remove)(FileSystem&);
  std::string_view label;  // of the standard-error line when the removal fails
  EnvNames legacy_names;   // every one present is removed
  BilingualText reset_note;
};

const RestoreStep kRestoreSteps[] = {
    {ToolId::Claude, remove_claude_config, "remove Claude config", CLAUDE_ENV_NAMES, kClaudeReset},
    {ToolId::Codex, remove_codex_config, "remove Codex config", CODEX_ENV_NAMES, kCodexReset},
    {ToolId::OpenCode, remove_opencode_config, "remove OpenCode config", {}, kOpenCodeReset},
};

}  // namespace

Result<ApplyResult> restore_tool_setup(std::string_view tool, bool english, UserEnvironment& env, FileSystem& fs) {
  auto id = parse_tool_id(tool);
  for (const auto& step : kRestoreSteps) {
    if (step.tool != id) continue;
    auto removed = step.remove(fs);
    if (!removed) return err(report_step_failure(english, step.label, removed.error()));
    ApplyResult result;
    result.config = std::move(removed).value();
    result.notes.emplace_back(step.reset_note.pick(english));
    if (!step.legacy_names.empty() && env.exists()) result.env = remove_legacy_env(step.legacy_names, result.notes, english, env);
    return result;
  }
  return err(unsupported_tool_text(tool, english));
}

Result<ApplyResult> restore_setup(std::string_view tool, std::string_view locale) {
  auto guard = lock_settings();
  if (!guard) return std::move(guard).take_error();
  return restore_tool_setup(tool, locale_is_english(locale));
}

}  // namespace tessary
