// Claude Code's user settings file (settings.json in CLAUDE_CONFIG_DIR, else
// in ~/.claude) and the system's picker record beside it, which proves which
// `modelPicker` and which effort defaults in that file are the system's own.
// Both files change together in one transaction of the configuration file
// writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "files/file_writer.hpp"
#include "files/user_values.hpp"
#include "gateway/model_info.hpp"
#include "platform/file_system.hpp"
#include "setup/claude/claude_effort.hpp"
#include "setup/claude/claude_env.hpp"
#include "setup/claude/claude_limits.hpp"

namespace tessary {

inline constexpr std::string_view kClaudeSettingsParseFailed = "Claude settings.json 파싱 실패: {}";
inline constexpr std::string_view kClaudeSettingsSerializeFailed = "Claude settings.json 직렬화 실패: {}";
inline constexpr std::string_view kClaudeSettingsRootNotObject = "Claude settings.json 최상위가 객체가 아닙니다";
inline constexpr std::string_view kClaudeSettingsEnvNotObject = "Claude settings.json의 env가 객체가 아닙니다";
inline constexpr std::string_view kPickerStateInvalid = "Invalid Tessary Claude model picker ownership file";
inline constexpr std::string_view kPickerStateUnsupportedVersion = "Unsupported Claude model picker ownership version";

inline constexpr std::string_view kPickerStateFileName = "tessary-model-picker-state.json";

// The record "tessary-model-picker-state.json", fields in their file order.
struct ClaudePickerState {
  uint32_t version = 1;
  nlohmann::json previous;        // the user's picker before the system's own; null when none
  bool previous_present = false;  // whether settings.json had `modelPicker` then
  nlohmann::json generated;       // the picker written last; null after a restore
  EffortOwnership efforts;
  // The user's own env.ANTHROPIC_API_KEY (any JSON value) that an apply
  // took out of settings.json, for the restore to put back; never the
  // gateway's key. Written only when there is one ("user_api_key", with
  // "user_api_key_present" true); a record without it holds none, and one
  // of before the flag holds the text there.
  std::optional<nlohmann::json> user_api_key;
  // content_hash of the settings.json written last ("written_settings"):
  // that text never replaces the user's own in the backup.
  std::optional<std::string> written_settings;
  // The autoCompactWindow values written last ("compact_windows", as `efforts`).
  ModelSettingOwnership compact_windows;
  // The values of Claude Code's own variables in `env` that the apply wrote
  // last ("written_env": kClaudeTuningEnv names and ANTHROPIC_API_KEY), and
  // the user's own values of those it replaced ("user_env"); each only when
  // not empty.
  std::map<std::string, nlohmann::json> written_env;
  UserValues user_env;
};

// Blank text (Unicode white space only) is an empty object.
Result<nlohmann::json> parse_claude_settings(std::string_view text);

// settings.json in Claude Code's folder (claude_config_dir); nothing when
// the profile folder is unknown.
std::optional<std::filesystem::path> claude_settings_path();
// The record's path: beside the configured settings path (not a link's target).
std::filesystem::path picker_state_path(const std::filesystem::path& settings_path);

// The record's text as read (no version check); exposed for the tests.
Result<ClaudePickerState> parse_picker_state(std::string_view text);

// The steps read, plan, then write. What they read: settings.json's text
// ("" when missing) and the record's read: its text, nothing when it does
// not exist, or the read's error, which the plan reports where it first
// needs the record.
struct ClaudeSettingsRead {
  std::string_view settings;
  Result<std::optional<std::string>> record = std::optional<std::string>();
};

// What the apply writes in. `endpoint` is the normalised endpoint
// (`GatewayUrls::endpoint`).
struct ClaudeSettingsInput {
  std::string_view endpoint;
  std::string_view api_key;
  std::string_view model;
  const nlohmann::json& picker;
  const std::vector<ModelInfo>& models;
  const ClaudeLimits& limits;
};

// The new texts of both files, written as one transaction (the record
// first). `ours` are the settings texts the product wrote before, which the
// backup does not take.
struct ClaudeSettingsPlan {
  std::string record;
  std::string settings;
  std::vector<std::string> ours;
  bool keeps_user_api_key = false;  // the new record holds the user's own key
};

// The apply's texts from what was read; no file, clock or environment.
Result<ClaudeSettingsPlan> plan_claude_settings(const ClaudeSettingsRead& read, const ClaudeSettingsInput& input);
// The restore's texts from an existing settings.json, or nothing when both
// files stay as they are (no record, and nothing of ours in the settings).
Result<std::optional<ClaudeSettingsPlan>> plan_claude_settings_removal(const ClaudeSettingsRead& read);

struct ClaudeSettingsWritten {
  WrittenFile settings;
  bool keeps_user_api_key = false;  // the record now holds the user's own key
};

// The file part of the Claude apply: gateway values, picker and effort
// defaults into settings.json, with the record, in one transaction. Nothing
// is written unless every check passed. `endpoint` is the normalised
// endpoint (`GatewayUrls::endpoint`). A user's own ANTHROPIC_API_KEY leaves
// settings.json for the record (the one kept before stays unless another
// replaced it), and an empty one takes its place: Claude Code would send a
// key from the shell's environment too. `limits` gives Claude Code's own
// variables and the windows. Errors are the step's own texts (for the
// standard error line, not for the user).
Result<ClaudeSettingsWritten> write_claude_settings(const std::filesystem::path& settings_path,
                                                    std::string_view endpoint, std::string_view api_key,
                                                    std::string_view model, const nlohmann::json& picker,
                                                    const std::vector<ModelInfo>& models, const ClaudeLimits& limits,
                                                    FileSystem& fs = system_file_system());

// The Claude restore: the gateway keys out of `env` and the user's own key
// from the record back in where `env` has none (unless it is the gateway
// token being removed; a key the user set since the apply stays); Claude
// Code's own variables, the picker, the effort defaults and the windows put
// back while they are still the recorded ones; the record reset. Nothing (and no file touched) when settings.json
// does not exist.
Result<std::optional<WrittenFile>> remove_claude_settings(const std::filesystem::path& settings_path,
                                                          FileSystem& fs = system_file_system());
// The same at claude_settings_path() (kHomeNotFound without a profile).
Result<ClaudeSettingsWritten> write_claude_config(std::string_view endpoint, std::string_view api_key,
                                                  std::string_view model, const nlohmann::json& picker,
                                                  const std::vector<ModelInfo>& models, const ClaudeLimits& limits,
                                                  FileSystem& fs = system_file_system());
Result<std::optional<WrittenFile>> remove_claude_config(FileSystem& fs = system_file_system());

}  // namespace tessary
