#include "setup/claude/claude_step.hpp"

#include "core/locale.hpp"
#include "setup/claude/claude_effort.hpp"
#include "setup/claude/claude_tool.hpp"
#include "tools/tool_search.hpp"

namespace tessary {
namespace {

constexpr BilingualText kVersionUndetermined{
    "Claude Code 버전을 확인하지 못했습니다. 모델 목록에는 2.1.251 이상이 필요합니다.",
    "Could not determine the Claude Code version. The model picker requires 2.1.251 or later.",
};
constexpr BilingualText kEffortNote{
    "모델별 추론 기본값을 설정합니다. 기존 사용자 값은 유지되며 /effort에서 변경할 수 있습니다.",
    "Per-model effort defaults are configured. Existing user choices are preserved; use /effort to change them.",
};

// behavesAs on a picker row and autoCompactWindow are known to work from the
// Claude Code the tests pin; an older one may refuse a row or an entry with
// a key it does not know.
constexpr ToolVersion kModelSettingsSince{2, 1, 348};

}  // namespace

VersionStatus claude_version_status(std::string_view output) { return version_status(output, kClaudeMinimumVersion); }

Result<std::optional<std::string>> claude_code_version_of(const std::optional<std::string>& path) {
  return required_version_of(path, kClaudeMinimumVersion, kClaudeTooOld);
}

Result<std::optional<std::string>> claude_code_version() {
  return claude_code_version_of(resolve_cli_path(kClaudeFacts));
}

Result<ClaudePlan> plan_claude_setup(std::string_view model, const std::optional<std::string>& version,
                                     const std::vector<ModelInfo>& models, bool english,
                                     std::vector<std::string>& notes) {
  if (!version) notes.emplace_back(kVersionUndetermined.pick(english));
  notes.emplace_back(kEffortNote.pick(english));
  auto known = version ? version_of_text(*version) : std::nullopt;
  ClaudeLimits limits = plan_claude_limits(model, models, known && *known >= kModelSettingsSince);
  auto picker = build_claude_model_picker(model, models, limits.behaves_as);
  if (!picker) return std::move(picker).take_error();
  uint64_t count = (*picker)["options"].size();
  return ClaudePlan{std::move(picker).value(), count, std::move(limits)};
}

}  // namespace tessary
