#include "setup/apply.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/locale.hpp"
#include "core/text.hpp"
#include "core/tool_id.hpp"
#include "gateway/model_info.hpp"
#include "gateway/verify.hpp"
#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"
#include "settings/settings_lock.hpp"
#include "setup/claude/claude_env.hpp"
#include "setup/claude/claude_settings.hpp"
#include "setup/claude/claude_step.hpp"
#include "setup/codex/codex_config.hpp"
#include "setup/opencode/opencode_config.hpp"
#include "setup/save_input.hpp"
#include "setup/step_failure.hpp"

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
constexpr BilingualText kClaudeRestart{
    "Claude Code를 다시 실행하고 /model에서 모델을 선택하세요. Default와 현재 세션 모델은 남으며, "
    "availableModels 및 조직 정책에 따라 일부 모델이 표시되지 않을 수 있습니다.",
    "Restart Claude Code and choose a model with /model. Default and the current session model remain; "
    "availableModels and organization policies may hide some models.",
};

constexpr BilingualText kClaudeUserKeyKept{
    "사용자 ANTHROPIC_API_KEY는 게이트웨이로 전송되지 않도록 settings.json에서 제외합니다. "
    "기존 값은 보관되며 복원하면 되돌아갑니다.",
    "Your own ANTHROPIC_API_KEY is kept out of settings.json so that it is not sent to the gateway. "
    "It is stored and put back on restore.",
};

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// What the last saved input would have given the legacy variables.
ExpectedValues previous_values(ToolId tool, CredentialStore& store) {
  auto settings = load_app_settings();
  if (!settings) return {};
  auto entry = api_key_entry(store);
  if (!entry) return {};
  auto key = entry->load();
  if (!key || !*key) return {};
  if (settings->tool == tool_id_text(tool))
    return expected_legacy_values(settings->tool, settings->endpoint, **key, settings->model);
  // Another tool's input: only its key may have reached this tool's variables.
  switch (tool) {
    case ToolId::Codex:
      return {{"OPENAI_API_KEY", **key}};
    case ToolId::Claude:
      return {{std::string(kAnthropicAuthToken), **key}};
    case ToolId::OpenCode:
      break;
  }
  return {};
}

struct StepContext {
  const SetupInput& input;
  GatewayUrls urls;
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
  ClaudePlan claude;  // set by the Claude step's plan

  AcceptedValues accepted() const {
    return merge_expected_values(previous,
                                 expected_legacy_values(input.tool, input.endpoint, input.apiKey, input.model));
  }
};

// Each writer fills the answer's `config` (and `catalog` or
// `claudeModelCount`); its error is the writer's own text.
Result<ApplyResult> write_codex(StepContext& c) {
  auto written = write_codex_config(c.urls.v1_base, c.input.apiKey, c.model, c.input.requiresOpenaiAuth,
                                    c.input.modelIds, c.infos, c.fs);
  if (!written) return std::move(written).take_error();
  ApplyResult result;
  result.config = std::move(written->config);
  result.catalog = std::move(written->catalog);
  return result;
}

Result<ApplyResult> write_opencode(StepContext& c) {
  auto written = write_opencode_config(c.urls.v1_base, c.input.apiKey, c.model, c.fs);
  if (!written) return std::move(written).take_error();
  ApplyResult result;
  result.config = std::move(written).value();
  return result;
}

Result<void> plan_claude(StepContext& c) {
  auto plan = plan_claude_setup(c.model, c.infos, c.english, c.notes);
  if (!plan) return std::move(plan).take_error();
  c.claude = std::move(plan).value();
  return Ok{};
}

Result<ApplyResult> write_claude(StepContext& c) {
  auto written = write_claude_config(c.urls.endpoint, c.input.apiKey, c.model, c.claude.picker, c.infos, c.fs);
  if (!written) return std::move(written).take_error();
  if (written->keeps_user_api_key) c.notes.emplace_back(kClaudeUserKeyKept.pick(c.english));
  ApplyResult result;
  result.config = std::move(written->settings);
  result.claudeModelCount = c.claude.model_count;
  return result;
}

struct ApplyStep {
  ToolId tool;
  // Checks that refuse before anything is written; their texts are for the
  // user as they are. None for most tools.
  Result<void> (*plan)(StepContext&);
  Result<ApplyResult> (*write)(StepContext&);
  std::string_view label;  // of the standard-error line when the write fails
  // The variables earlier versions set for the tool; where they can exist,
  // the input is saved only when their cleanup completed.
  EnvNames legacy_names;
  BilingualText restart_note;
};

const ApplyStep kApplySteps[] = {
    {ToolId::Claude, plan_claude, write_claude, "write Claude config", CLAUDE_ENV_NAMES, kClaudeRestart},
    {ToolId::Codex, nullptr, write_codex, "write Codex config", CODEX_ENV_NAMES, kCodexRestart},
    {ToolId::OpenCode, nullptr, write_opencode, "write OpenCode config", {}, kOpenCodeRestart},
};

const ApplyStep& apply_step(ToolId tool) {
  for (const auto& step : kApplySteps)
    if (step.tool == tool) return step;
  std::abort();  // every ToolId has its step
}

Result<ApplyResult> run_apply_step(const ApplyStep& step, StepContext& c) {
  if (step.plan)
    if (auto planned = step.plan(c); !planned) return std::move(planned).take_error();
  auto result = step.write(c);
  if (!result) return err(report_step_failure(c.english, step.label, result.error()));
  if (step.legacy_names.empty() || !c.env.exists()) {
    persist_setup_input(c.input, c.notes, c.english, c.store);
  } else {
    result->env = cleanup_legacy_env(step.legacy_names, c.accepted(), c.notes, c.english, c.env);
    if (!result->env || !result->env->failed.empty())
      c.notes.emplace_back(kNotSaved.pick(c.english));
    else
      persist_setup_input(c.input, c.notes, c.english, c.store);
  }
  c.notes.emplace_back(step.restart_note.pick(c.english));
  result->notes = std::move(c.notes);
  return result;
}

}  // namespace

std::string unsupported_tool_text(std::string_view tool, bool english) {
  return fill(kUnsupportedTool.pick(english), {tool});
}

namespace {

// What the input's checks give the rest of an apply, made once.
struct CheckedInput {
  ToolId tool;
  // What the writers write as the model: the input's without the blanks the
  // page may have sent around it.
  std::string model;
};

// The checks, or the first failed one's message: endpoint, API key and model
// blank (Unicode white space), then a tool other than "codex", "claude" or
// "opencode".
Result<CheckedInput> check_setup_input(const SetupInput& input, bool english) {
  if (blank(input.endpoint)) return err(std::string(kEndpointRequired.pick(english)));
  if (blank(input.apiKey)) return err(std::string(kApiKeyRequired.pick(english)));
  std::string_view model = trim_unicode_space(input.model);
  if (model.empty()) return err(std::string(kModelRequired.pick(english)));
  auto tool = parse_tool_id(input.tool);
  if (!tool) return err(unsupported_tool_text(input.tool, english));
  return CheckedInput{*tool, std::string(model)};
}

// "The selected model is not an available chat model. ..." or its Korean form.
std::string model_not_available_text(bool english) { return std::string(kModelNotAvailable.pick(english)); }

}  // namespace

ExpectedValues expected_legacy_values(std::string_view tool, std::string_view endpoint, std::string_view key,
                                      std::string_view model) {
  auto id = parse_tool_id(tool);
  if (id == ToolId::Codex) return {{"OPENAI_API_KEY", std::string(key)}};
  if (id == ToolId::Claude)
    return {{std::string(kAnthropicBaseUrl), normalize_endpoint(endpoint)},
            {std::string(kAnthropicAuthToken), std::string(key)},
            {std::string(kAnthropicModel), std::string(model)}};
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

namespace {

// The input checked and its endpoint normalised, both by the caller.
Result<ApplyResult> apply_under_lock(const SetupInput& input, CheckedInput checked, const GatewayUrls& urls,
                                     bool english, const std::vector<ModelInfo>& infos, UserEnvironment& env,
                                     CredentialStore& store, FileSystem& fs) {
  auto guard = lock_settings();
  if (!guard) return std::move(guard).take_error();
  ExpectedValues previous = previous_values(checked.tool, store);
  StepContext c{input, urls, std::move(checked.model), infos, english, std::move(previous), env, store, fs, {}, {}};
  return run_apply_step(apply_step(checked.tool), c);
}

}  // namespace

Result<ApplyResult> apply_setup(SetupInput input, std::string_view locale) {
  bool english = locale_is_english(locale);
  auto checked = check_setup_input(input, english);
  if (!checked) return std::move(checked).take_error();
  GatewayUrls urls = gateway_urls(input.endpoint);
  VerifyResult verified = verify_gateway(urls, input.apiKey, english);
  if (!verified.ok) return err(std::move(verified.detail));
  if (std::find(verified.models.begin(), verified.models.end(), checked->model) == verified.models.end())
    return err(model_not_available_text(english));
  input.modelIds = verified.models;
  return apply_under_lock(input, std::move(checked).value(), urls, english, verified.model_infos,
                          system_user_environment(), system_credential_store(), system_file_system());
}

Result<ApplyResult> apply_verified_setup(const SetupInput& input, std::string_view locale,
                                         const std::vector<ModelInfo>& infos, UserEnvironment& env,
                                         CredentialStore& store, FileSystem& fs) {
  bool english = locale_is_english(locale);
  auto checked = check_setup_input(input, english);
  if (!checked) return std::move(checked).take_error();
  return apply_under_lock(input, std::move(checked).value(), gateway_urls(input.endpoint), english, infos, env, store,
                          fs);
}

}  // namespace tessary
