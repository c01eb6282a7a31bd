#include "setup/apply.hpp"

#include <algorithm>

#include "core/locale.hpp"
#include "core/text.hpp"
#include "core/tool_id.hpp"
#include "gateway/model_info.hpp"
#include "gateway/verify.hpp"
#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"
#include "settings/settings_lock.hpp"
#include "setup/save_input.hpp"
#include "setup/step_failure.hpp"
#include "setup/tools.hpp"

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

constexpr BilingualText kNotSaved{
    "이전 환경변수 정리가 완료되지 않아 입력값 저장을 보류했습니다.",
    "The entered values were not saved because legacy environment cleanup did not complete.",
};

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// What an input gave the tool's legacy variables, its endpoint normalised.
ExpectedValues input_values(const LegacyVariables& legacy, std::string_view endpoint, std::string_view key,
                            std::string_view model) {
  return legacy.values ? legacy.values(endpoint, key, model) : ExpectedValues{};
}

// What the last saved input would have given the legacy variables. Read
// only for a cleanup that can run: the key's load can ask the user to
// unlock the keyring.
ExpectedValues previous_values(const ToolSetup& tool, CredentialStore& store) {
  const LegacyVariables& legacy = tool.legacy;
  auto settings = load_app_settings();
  if (!settings) return {};
  auto entry = api_key_entry(store);
  if (!entry) return {};
  auto key = entry->load();
  if (!key || !*key) return {};
  if (settings->tool == tool_id_text(tool.tool))
    return input_values(legacy, normalize_endpoint(settings->endpoint), **key, settings->model);
  // Another tool's input: only its key may have reached this tool's variables.
  if (legacy.key_name.empty()) return {};
  return {{std::string(legacy.key_name), **key}};
}

// What an apply asks of the credential store before it takes the settings
// lock: the store may wait for the user (to unlock the keyring), and no one
// waits for a person while the lock is held.
struct BeforeLock {
  ExpectedValues previous;
  Result<void> key_store;  // whether the key can be saved without asking
};

BeforeLock before_lock(const ToolSetup& tool, UserEnvironment& env, CredentialStore& store) {
  BeforeLock b;
  // Only a cleanup needs the saved input, and only where the environment
  // store exists (not on Linux).
  if (!tool.legacy.names.empty() && env.exists()) b.previous = previous_values(tool, store);
  b.key_store = store.unlock();
  return b;
}

struct StepContext {
  const ToolSetup& tool;
  ToolApplyContext step;
  BeforeLock before;
  UserEnvironment& env;
  CredentialStore& store;
  // The lock file could not be used: the entered values are not saved.
  const std::optional<SettingsLockProblem>& lock_problem;

  void save(std::vector<std::string>& notes) const {
    if (lock_problem)
      notes.push_back(settings_lock_problem_note(*lock_problem, step.english));
    else
      persist_setup_input(step.input, notes, step.english, store, before.key_store);
  }

  AcceptedValues accepted() const {
    const SetupInput& input = step.input;
    // The endpoint as normalised once for the whole apply.
    return merge_expected_values(before.previous,
                                 input_values(tool.legacy, step.urls.endpoint, input.apiKey, input.model));
  }
};

Result<ApplyResult> run_apply_step(StepContext& c) {
  const ToolSetup& tool = c.tool;
  bool english = c.step.english;
  std::vector<std::string>& notes = c.step.notes;
  auto result = tool.apply(c.step);
  if (!result) {
    if (result.kind<ApplyRefusal>()) return std::move(result).take_error();
    return err(report_step_failure(english, tool.apply_label, result.error()));
  }
  if (tool.legacy.names.empty() || !c.env.exists()) {
    c.save(notes);
  } else {
    result->env = cleanup_legacy_env(tool.legacy.names, c.accepted(), notes, english, c.env);
    if (!result->env || !result->env->failed.empty())
      notes.emplace_back(kNotSaved.pick(english));
    else
      c.save(notes);
  }
  notes.emplace_back(tool.restart_note.pick(english));
  result->notes = std::move(notes);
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
  if (!id) return {};
  return input_values(tool_setup(*id).legacy, normalize_endpoint(endpoint), key, model);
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
  const ToolSetup& tool = tool_setup(checked.tool);
  BeforeLock before = before_lock(tool, env, store);
  auto guard = lock_tool_files(tool, true, english, fs);
  if (!guard) return std::move(guard).take_error();
  std::vector<std::string> notes;
  StepContext c{
      tool, {input, urls, checked.model, infos, english, fs, notes}, std::move(before), env, store, guard->problem()};
  return run_apply_step(c);
}

}  // namespace

Result<SettingsGuard> lock_tool_files(const ToolSetup& tool, bool create, bool english, FileSystem& fs) {
  auto folder = tool.files_folder(fs);
  if (!folder) return lock_settings();  // no profile folder: the tool's step says so
  return lock_settings_for_tool(*folder, create, english, fs);
}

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
