#include "setup/claude/claude_step.hpp"

#include "setup/step_failure.hpp"
#include "gateway/verify.hpp"

namespace tessary {

Result<ClaudeApplyResult> write_claude_config(std::string_view endpoint, std::string_view api_key,
                                              std::string_view model, const nlohmann::json& picker,
                                              const std::vector<ModelInfo>& models, bool english,
                                              const AcceptedValues& accepted, std::vector<std::string>& notes,
                                              UserEnvironment& env, FileSystem& fs) {
  constexpr std::string_view kLabel = "write Claude config";
  std::string base_url = normalize_endpoint(endpoint);
  auto path = claude_settings_path();
  if (!path) return err(report_step_failure(english, kLabel, kHomeNotFound));
  auto written = write_claude_settings(*path, base_url, api_key, model, picker, models, fs);
  if (!written) return err(report_step_failure(english, kLabel, written.error()));
  auto report = cleanup_legacy_env(CLAUDE_ENV_NAMES, accepted, notes, english, env);
  return ClaudeApplyResult{std::move(written).value(), std::move(report)};
}

}  // namespace tessary
