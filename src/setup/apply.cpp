#include "setup/apply.hpp"

#include "setup/claude/claude_effort.hpp"
#include "setup/codex/codex_config.hpp"
#include "setup/opencode/opencode_config.hpp"
#include "core/locale.hpp"
#include "core/text.hpp"
#include "settings/app_settings.hpp"
#include "setup/claude/claude_step.hpp"
#include "settings/saved_key.hpp"
#include "setup/save_input.hpp"
#include "settings/settings_lock.hpp"
#include "setup/step_failure.hpp"
#include "tools/tool_version.hpp"
#include "gateway/verify.hpp"

namespace tessary {

namespace {

constexpr BilingualText kEndpointRequired{"엔드포인트 URL이 비어 있습니다", "Endpoint URL is required."};
constexpr BilingualText kApiKeyRequired{"API 키가 비어 있습니다", "API key is required."};
constexpr BilingualText kModelRequired{"모델명이 비어 있습니다", "Model name is required."};
constexpr BilingualText kUnsupportedTool{"지원하지 않는 도구입니다: {}", "Unsupported tool: {}"};
constexpr BilingualText kModelNotAvailable{
    "선택한 모델은 현재 키로 사용할 수 있는 chat 타입 모델이 아닙니다. 모델 목록을 다시 조회하세요.",
    "The selected model is not an available chat model. Fetch the model list again.",
};

constexpr BilingualText kCodexRestart{"Codex CLI를 다시 실행하면 Tessary provider를 사용합니다.",
                                      "Restart Codex CLI to use the Tessary provider."};
constexpr BilingualText kOpenCodeRestart{"OpenCode를 다시 실행하면 Tessary 모델이 선택됩니다.",
                                         "Restart OpenCode to use the selected Tessary model."};
constexpr BilingualText kNotSaved{
    "이전 환경변수 정리가 완료되지 않아 입력값 저장을 보류했습니다.",
    "The entered values were not saved because legacy environment cleanup did not complete.",
};
constexpr BilingualText kVersionUndetermined{
    "Claude Code 버전을 확인하지 못했습니다. 모델 목록에는 2.1.251 이상이 필요합니다.",
    "Could not determine the Claude Code version. The model picker requires 2.1.251 or later.",
};
constexpr BilingualText kEffortNote{
    "모델별 추론 기본값을 설정합니다. 기존 사용자 값은 유지되며 /effort에서 변경할 수 있습니다.",
    "Per-model effort defaults are configured. Existing user choices are preserved; use /effort to change them.",
};
constexpr BilingualText kClaudeRestart{
    "Claude Code를 다시 실행하고 /model에서 모델을 선택하세요. Default와 현재 세션 모델은 남으며, "
    "availableModels 및 조직 정책에 따라 일부 모델이 표시되지 않을 수 있습니다.",
    "Restart Claude Code and choose a model with /model. Default and the current session model remain; "
    "availableModels and organization policies may hide some models.",
};

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// What the last saved input would have given the legacy variables.
ExpectedValues previous_values(std::string_view tool, CredentialStore& store) {
  auto settings = load_app_settings();
  if (!settings) return {};
  auto entry = api_key_entry(store);
  if (!entry) return {};
  auto key = entry->load();
  if (!key || !*key) return {};
  if (settings->tool == tool) return expected_legacy_values(tool, settings->endpoint, **key, settings->model);
  if (tool == "codex") return {{"OPENAI_API_KEY", **key}};
  if (tool == "claude") return {{"ANTHROPIC_AUTH_TOKEN", **key}};
  return {};
}

// Codex and Claude save only when the cleanup left nothing it had to remove.
void save_if_clean(const SetupInput& input, const std::optional<EnvCleanupReport>& report,
                   std::vector<std::string>& notes, bool english, CredentialStore& store) {
  if (!report || !report->failed.empty()) {
    notes.emplace_back(kNotSaved.pick(english));
    return;
  }
  persist_setup_input(input, notes, english, store);
}

struct StepContext {
  const SetupInput& input;
  // What the writers write as the model: the verified id, without the blanks
  // the page may have sent around it.
  std::string model;
  const std::vector<ModelInfo>& infos;
  bool english;
  ExpectedValues previous;
  UserEnvironment& env;
  CredentialStore& store;
  FileSystem& fs;
  std::vector<std::string> notes;

  std::string base_url() const { return normalize_endpoint(input.endpoint) + "/v1"; }
  AcceptedValues accepted() const {
    return merge_expected_values(previous,
                                 expected_legacy_values(input.tool, input.endpoint, input.apiKey, input.model));
  }
};

Result<ApplyResult> apply_codex_setup(StepContext& c) {
  auto written = write_codex_config(c.base_url(), c.input.apiKey, c.model, c.input.requiresOpenaiAuth,
                                    c.input.modelIds, c.infos, c.fs);
  if (!written) return err(report_step_failure(c.english, "write Codex config", written.error()));
  ApplyResult result;
  result.env = cleanup_legacy_env(CODEX_ENV_NAMES, c.accepted(), c.notes, c.english, c.env);
  save_if_clean(c.input, result.env, c.notes, c.english, c.store);
  c.notes.emplace_back(kCodexRestart.pick(c.english));
  result.config = std::move(written->config);
  result.catalog = std::move(written->catalog);
  return result;
}

Result<ApplyResult> apply_opencode_setup(StepContext& c) {
  auto written = write_opencode_config(c.base_url(), c.input.apiKey, c.model, c.fs);
  if (!written) return err(report_step_failure(c.english, "write OpenCode config", written.error()));
  persist_setup_input(c.input, c.notes, c.english, c.store);
  c.notes.emplace_back(kOpenCodeRestart.pick(c.english));
  ApplyResult result;
  result.config = std::move(written).value();
  return result;
}

Result<ApplyResult> apply_claude_setup(StepContext& c) {
  auto version = claude_code_version();
  if (!version) return std::move(version).take_error();
  if (!*version) c.notes.emplace_back(kVersionUndetermined.pick(c.english));
  c.notes.emplace_back(kEffortNote.pick(c.english));
  auto picker = build_claude_model_picker(c.model, c.infos);
  if (!picker) return std::move(picker).take_error();
  ApplyResult result;
  result.claudeModelCount = (*picker)["options"].size();
  auto written = write_claude_config(c.input.endpoint, c.input.apiKey, c.model, *picker, c.infos, c.english,
                                     c.accepted(), c.notes, c.env, c.fs);
  if (!written) return std::move(written).take_error();
  result.env = std::move(written->env);
  save_if_clean(c.input, result.env, c.notes, c.english, c.store);
  c.notes.emplace_back(kClaudeRestart.pick(c.english));
  result.config = std::move(written->config);
  return result;
}

}  // namespace

std::string unsupported_tool_text(std::string_view tool, bool english) {
  return fill(kUnsupportedTool.pick(english), {tool});
}

std::optional<std::string> validate_setup_input(const SetupInput& input, bool english) {
  if (blank(input.endpoint)) return std::string(kEndpointRequired.pick(english));
  if (blank(input.apiKey)) return std::string(kApiKeyRequired.pick(english));
  if (blank(input.model)) return std::string(kModelRequired.pick(english));
  if (input.tool != "codex" && input.tool != "claude" && input.tool != "opencode")
    return unsupported_tool_text(input.tool, english);
  return std::nullopt;
}

std::string model_not_available_text(bool english) { return std::string(kModelNotAvailable.pick(english)); }

std::optional<std::string> find_verified_model(std::string_view model, const std::vector<std::string>& verified) {
  std::string_view wanted = trim_unicode_space(model);
  for (const auto& id : verified)
    if (id == wanted) return id;
  return std::nullopt;
}

ExpectedValues expected_legacy_values(std::string_view tool, std::string_view endpoint, std::string_view key,
                                      std::string_view model) {
  if (tool == "codex") return {{"OPENAI_API_KEY", std::string(key)}};
  if (tool == "claude")
    return {{"ANTHROPIC_BASE_URL", normalize_endpoint(endpoint)},
            {"ANTHROPIC_AUTH_TOKEN", std::string(key)},
            {"ANTHROPIC_MODEL", std::string(model)}};
  return {};
}

AcceptedValues merge_expected_values(const ExpectedValues& previous, const ExpectedValues& current) {
  AcceptedValues accepted;
  for (const ExpectedValues* values : {&previous, &current})
    for (const auto& [name, value] : *values) {
      auto& list = accepted[name];
      if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    }
  return accepted;
}

Result<ApplyResult> apply_setup_blocking(const SetupInput& input, std::string_view locale,
                                         const std::vector<ModelInfo>& infos, UserEnvironment& env,
                                         CredentialStore& store, FileSystem& fs) {
  auto guard = lock_settings();
  if (!guard) return std::move(guard).take_error();
  bool english = locale_is_english(locale);
  if (auto invalid = validate_setup_input(input, english)) return err(std::move(*invalid));
  StepContext c{input,  std::string(trim_unicode_space(input.model)), infos, english, previous_values(input.tool, store),
                env,    store,
                fs,     {}};
  Result<ApplyResult> result = input.tool == "codex"    ? apply_codex_setup(c)
                               : input.tool == "claude" ? apply_claude_setup(c)
                                                        : apply_opencode_setup(c);
  if (result) result->notes = std::move(c.notes);
  return result;
}

}  // namespace tessary
