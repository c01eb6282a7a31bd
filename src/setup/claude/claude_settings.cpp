/*
 * Plans and writes Claude Code's settings.json together with the picker record beside it, which is
 * the state the apply and the restore share. On apply, write_claude_config retries
 * write_claude_settings, which reads settings.json with its stamp and the record's text.
 * plan_claude_settings then builds the new settings JSON (gateway env keys, tuning variables,
 * modelPicker, effort defaults, compact windows) and the next record, and write_plan writes both
 * in one transaction, record first. Removal runs the same way through
 * plan_claude_settings_removal: it takes the gateway keys out, puts back the user's values
 * wherever the file still holds what the record says was written last, and resets the record. The
 * planning functions read no files; only the write and remove functions do.
 */
#include "setup/claude/claude_settings.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/text.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "setup/claude/claude_tool.hpp"

namespace tessary {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

Result<json> parse_claude_settings(std::string_view text) {
  // A missing settings.json arrives as "", so a missing file and a blank one both start from an
  // empty object.
  if (trim_unicode_space(text).empty()) return json::object();
  auto value = read_json(text, {.skip_bom = true});  // Claude Code reads a file that starts with one
  if (!value) return err(fill(kClaudeSettingsParseFailed, {value.error()}));
  return std::move(value).value();
}

namespace {

// Keys sorted, two-space indentation, one final line break; the byte-order
// mark of the text read kept.
Result<std::string> serialize_claude_settings(const json& value, std::string_view read = {}) {
  auto text = write_json_sorted(value);
  if (!text) return err(fill(kClaudeSettingsSerializeFailed, {text.error()}));
  return keep_byte_order_mark(read, std::move(text).value());
}

}  // namespace

std::optional<fs::path> claude_settings_path() {
  // With no known config folder there is no path; both *_config entry points turn that into
  // kHomeNotFound.
  auto dir = claude_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

fs::path picker_state_path(const fs::path& settings_path) {
  return settings_path.parent_path() / std::string(kPickerStateFileName);
}

namespace {

std::optional<uint32_t> read_version(const json& v) {
  // Only unsigned JSON integers count, so -1, 1.0 (a float) and 4294967296 (past uint32) all make
  // the record invalid.
  if (!v.is_number_unsigned()) return std::nullopt;
  auto n = v.get<uint64_t>();
  if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(n);
}

std::optional<EffortOwnership> read_efforts(const json& v) {
  // An ownership block must be {"generated": {...}}; other keys beside "generated" are ignored,
  // and each generated entry is copied as any JSON value.
  if (!v.is_object()) return std::nullopt;
  auto generated = v.find("generated");
  if (generated == v.end() || !generated->is_object()) return std::nullopt;
  EffortOwnership owned;
  for (auto it = generated->begin(); it != generated->end(); ++it) owned.generated.emplace(it.key(), it.value());
  return owned;
}

// Any value with the flag; without it (an older record) a text, or null
// for none.
bool read_user_key(const json* v, const json* present, std::optional<json>& out) {
  // With the flag, the value is taken only when the flag is true, and a true flag without a value
  // is invalid. For example, {"user_api_key": 5} alone is rejected, but with
  // "user_api_key_present": true the 5 is kept.
  if (present) {
    if (!present->is_boolean()) return false;
    if (present->get<bool>()) {
      if (!v) return false;
      out = *v;
    }
    return true;
  }
  // Without the flag, absent or null means no key, and only a string is accepted.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = *v;
  return true;
}

// An object of values ("written_env"), as read.
bool read_values(const json& v, std::map<std::string, json>& out) {
  if (!v.is_object()) return false;
  for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), it.value());
  return true;
}

// Accepts an object with known keys only (any other key rejects the whole record), or a positional
// array [version, previous, previous_present, generated, efforts?, user_api_key?]. The array form
// has no flag, windows or env maps.
std::optional<ClaudePickerState> read_state(const json& doc) {
  ClaudePickerState state;
  const json *version = nullptr, *present = nullptr, *efforts = nullptr, *user_key = nullptr,
             *user_key_present = nullptr, *windows = nullptr;
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      // clang-format off
      const std::string& key = it.key();
      if (key == "version") version = &it.value();
      else if (key == "previous") state.previous = it.value();
      else if (key == "previous_present") present = &it.value();
      else if (key == "generated") state.generated = it.value();
      else if (key == "efforts") efforts = &it.value();
      else if (key == "user_api_key") user_key = &it.value();
      else if (key == "user_api_key_present") user_key_present = &it.value();
      else if (key == "written_settings" && it.value().is_string()) state.written_settings = it.value().get<std::string>();
      else if (key == "compact_windows") windows = &it.value();
      else if (key == "written_env") { if (!read_values(it.value(), state.written_env)) return std::nullopt; }
      else if (key == "user_env") { if (!read_values(it.value(), state.user_env)) return std::nullopt; }
      else return std::nullopt;
      // clang-format on
    }
  } else if (doc.is_array()) {
    if (doc.size() < 4 || doc.size() > 6) return std::nullopt;
    version = &doc[0];
    state.previous = doc[1];
    present = &doc[2];
    state.generated = doc[3];
    if (doc.size() >= 5) efforts = &doc[4];
    if (doc.size() == 6) user_key = &doc[5];
  } else {
    return std::nullopt;
  }
  // version and a boolean previous_present are required in both shapes; previous and generated
  // default to null.
  if (!version || !present || !present->is_boolean()) return std::nullopt;
  auto v = read_version(*version);
  if (!v) return std::nullopt;
  state.version = *v;
  state.previous_present = present->get<bool>();
  // efforts and compact_windows share one reader and one shape; a field that is absent leaves the
  // default empty ownership.
  for (auto [from, to] : {std::pair{efforts, &state.efforts}, std::pair{windows, &state.compact_windows}}) {
    if (!from) continue;
    auto owned = read_efforts(*from);
    if (!owned) return std::nullopt;
    *to = std::move(*owned);
  }
  // The key is read only when the value or its flag appears, so a record without either holds no
  // key.
  if ((user_key || user_key_present) && !read_user_key(user_key, user_key_present, state.user_api_key))
    return std::nullopt;
  return state;
}

}  // namespace

Result<ClaudePickerState> parse_picker_state(std::string_view text) {
  // Strict syntax with repeated keys refused means a second "version" cannot shadow the first.
  // Every failure gives the same kPickerStateInvalid text, and the reader's detail is dropped.
  auto doc = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = true});
  if (!doc) return err(std::string(kPickerStateInvalid));
  auto state = read_state(*doc);
  if (!state) return err(std::string(kPickerStateInvalid));
  return std::move(*state);
}

namespace {

// The record as read, version checked; nothing when it does not exist.
Result<std::optional<ClaudePickerState>> read_picker_state(const Result<std::optional<std::string>>& read) {
  // The read's error is passed on only here, the first point that needs the record; read is const,
  // so it is copied before its error is taken.
  if (!read) {
    auto failed = read;
    return std::move(failed).take_error();
  }
  if (!*read) return std::optional<ClaudePickerState>();
  auto state = parse_picker_state(**read);
  if (!state) return std::move(state).take_error();
  // The version is checked here rather than in parse_picker_state, so the tests can parse any
  // version.
  if (state->version != 1) return err(std::string(kPickerStateUnsupportedVersion));
  return std::optional<ClaudePickerState>(std::move(state).value());
}

// Declared order, two-space indentation, no final line break.
ordered_json values_json(const std::map<std::string, json>& values) {
  ordered_json out = ordered_json::object();
  // Keys come from a std::map in sorted order, and that order becomes the declared order written
  // out.
  for (const auto& [key, value] : values) out[key] = ordered_json(value);
  return out;
}

Result<std::string> write_picker_state(const ClaudePickerState& state) {
  // version, previous, previous_present, generated and efforts are always written, in that order.
  // The other fields appear only when set or not empty, which read_state reads back as empty.
  ordered_json record = ordered_json::object();
  record["version"] = state.version;
  record["previous"] = ordered_json(state.previous);
  record["previous_present"] = state.previous_present;
  record["generated"] = ordered_json(state.generated);
  record["efforts"] = ordered_json{{"generated", values_json(state.efforts.generated)}};
  // The key is always written with its flag set to true, so a non-string key survives the round
  // trip through read_user_key.
  if (state.user_api_key) {
    record["user_api_key"] = ordered_json(*state.user_api_key);
    record["user_api_key_present"] = true;
  }
  if (state.written_settings) record["written_settings"] = *state.written_settings;
  if (!state.compact_windows.generated.empty())
    record["compact_windows"] = ordered_json{{"generated", values_json(state.compact_windows.generated)}};
  if (!state.written_env.empty()) record["written_env"] = values_json(state.written_env);
  if (!state.user_env.empty()) record["user_env"] = values_json(state.user_env);
  return write_json_declared(record);
}

// The root must be an object, and `env`, when present, too.
Result<void> check_settings_shape(const json& value) {
  // Both checks run before any edit, so the value["env"][...] writes below only ever meet objects.
  if (!value.is_object()) return err(std::string(kClaudeSettingsRootNotObject));
  auto env = value.find("env");
  if (env != value.end() && !env->is_object()) return err(std::string(kClaudeSettingsEnvNotObject));
  return Ok{};
}

// An `env` entry; nothing when it is absent.
std::optional<json> env_value(const json& value, std::string_view key) {
  auto env = value.find("env");
  if (env == value.end() || !env->is_object()) return std::nullopt;
  auto entry = env->find(std::string(key));
  if (entry == env->end()) return std::nullopt;
  return *entry;
}

bool is_text(const std::optional<json>& value, std::string_view text) {
  // Matches only a string equal to text; a number or null never matches.
  return value && value->is_string() && value->get<std::string>() == text;
}

// Whether `value` is what the last apply wrote at env.<key>.
bool written_last(const std::optional<ClaudePickerState>& record, std::string_view key, const json& value) {
  // Without a record nothing counts as written by the apply, so every existing value is treated as
  // the user's.
  if (!record) return false;
  auto it = record->written_env.find(std::string(key));
  return it != record->written_env.end() && json_equal(it->second, value);
}

// Claude Code's own variables as `limits` has them. One of the user's that an
// apply replaces is kept in `next` (the one kept before, while the file still
// holds ours); one that an earlier apply set and this one does not gets the
// user's back.
void set_tuning_env(json& env, const ClaudeLimits& limits, const std::optional<ClaudePickerState>& record,
                    ClaudePickerState& next) {
  std::vector<FoundValue> found;
  for (std::string_view name : kClaudeTuningEnv) {
    std::string key(name);
    auto it = env.find(key);
    std::optional<json> now = it == env.end() ? std::nullopt : std::optional<json>(*it);
    // A value is ours only when it equals the one the last apply recorded; once the user edits it,
    // it is theirs.
    bool ours = now && written_last(record, key, *now);
    auto set = std::find_if(limits.env.begin(), limits.env.end(), [&](const auto& e) { return e.first == name; });
    if (set != limits.env.end()) {
      // The value replaced is noted with its ownership, so user_values_at_apply can tell a user's
      // value from one the file holds from before.
      found.push_back({key, now, ours});
      env[key] = set->second;
      next.written_env[key] = set->second;
    } else if (ours) {
      if (auto own = user_value(record ? std::optional<UserValues>(record->user_env) : std::nullopt, key))
        *it = std::move(*own);
      else
        env.erase(it);
    }
  }
  next.user_env = user_values_at_apply(found, record ? std::optional<UserValues>(record->user_env) : std::nullopt);
}

std::vector<std::string> ours_of(const std::optional<ClaudePickerState>& record) {
  // At most one text: the one the last apply wrote, identified by its hash.
  if (!record || !record->written_settings) return {};
  return {*record->written_settings};
}

// The plan of both files: the new settings text, and the record that
// proves it ours.
Result<ClaudeSettingsPlan> plan_of(std::string settings_text, ClaudePickerState next,
                                   const std::optional<ClaudePickerState>& record) {
  // The hash of the new text goes into the new record, while ours comes from the old record, so
  // the backup skips the text being replaced when it was written by the apply.
  next.written_settings = content_hash(settings_text);
  auto record_text = write_picker_state(next);
  if (!record_text) return std::move(record_text).take_error();
  return ClaudeSettingsPlan{std::move(record_text).value(), std::move(settings_text), ours_of(record),
                            next.user_api_key.has_value()};
}

}  // namespace

Result<ClaudeSettingsPlan> plan_claude_settings(const ClaudeSettingsRead& read, const ClaudeSettingsInput& input) {
  auto parsed = parse_claude_settings(read.settings);
  if (!parsed) return std::move(parsed).take_error();
  std::optional<json> current_picker;
  // An explicit "modelPicker": null counts as present, so a restore writes null back rather than
  // removing the key.
  if (parsed->is_object() && parsed->contains("modelPicker")) current_picker = (*parsed)["modelPicker"];

  auto record = read_picker_state(read.record);
  if (!record) return std::move(record).take_error();

  // The user's own picker is recorded once; one changed since the last
  // apply becomes the new previous one.
  ClaudePickerState next;
  // If the file still holds the picker generated last, the user has not changed it and the
  // recorded previous is kept. Otherwise the current picker, or its absence, becomes the user's. A
  // null generated (after a restore) always records afresh.
  if (*record && !(*record)->generated.is_null() && current_picker &&
      json_equal(*current_picker, (*record)->generated)) {
    next.previous = (*record)->previous;
    next.previous_present = (*record)->previous_present;
  } else {
    next.previous = current_picker.value_or(json());
    next.previous_present = current_picker.has_value();
  }
  EffortOwnership old_efforts = *record ? (*record)->efforts : EffortOwnership{};

  auto shape = check_settings_shape(*parsed);
  if (!shape) return std::move(shape).take_error();
  json& value = *parsed;
  // Claude Code sends an ANTHROPIC_API_KEY beside the token, so a user's
  // own Anthropic key would go to the gateway: it leaves settings.json for
  // the record, which keeps it across applies (a backup is replaced by the
  // next change) until the restore puts it back.
  // An empty one keeps a key in the shell's environment from going too.
  next.user_api_key = *record ? (*record)->user_api_key : std::nullopt;
  // The record's key stays unless settings.json now holds a different key of the user's, one that
  // is neither the gateway key nor the "" written last. For example, with record "A" and file ""
  // it stays "A"; after the user sets "B" it becomes "B".
  if (auto own = env_value(value, kAnthropicApiKey);
      own && !is_text(own, input.api_key) && !written_last(*record, kAnthropicApiKey, *own))
    next.user_api_key = std::move(own);
  // The gateway key is never kept as the user's.
  if (is_text(next.user_api_key, input.api_key)) next.user_api_key.reset();
  if (!value.contains("env")) value["env"] = json::object();
  json& env = value["env"];
  env[std::string(kAnthropicBaseUrl)] = std::string(input.endpoint);
  env[std::string(kAnthropicAuthToken)] = std::string(input.api_key);
  for (auto key : kClaudeModelEnvKeys) env[std::string(key)] = std::string(input.model);
  env[std::string(kAnthropicApiKey)] = "";
  // Recorded as written, so the next apply and the restore see this "" as ours and not as the
  // user's key.
  next.written_env[std::string(kAnthropicApiKey)] = "";
  set_tuning_env(env, input.limits, *record, next);
  value["modelPicker"] = input.picker;

  // Each helper gets the old record's ownership so it can tell its own values from the user's; any
  // failure ends the plan before a file is written.
  auto efforts = apply_claude_effort_defaults(value, input.models, old_efforts);
  if (!efforts) return std::move(efforts).take_error();
  auto windows = apply_claude_compact_windows(value, input.limits.compact_windows,
                                              *record ? (*record)->compact_windows : ModelSettingOwnership{});
  if (!windows) return std::move(windows).take_error();
  next.generated = input.picker;
  next.efforts = std::move(efforts).value();
  next.compact_windows = std::move(windows).value();
  // Passing the read text keeps its byte-order mark on the new text.
  auto settings_text = serialize_claude_settings(value, read.settings);
  if (!settings_text) return std::move(settings_text).take_error();
  return plan_of(std::move(settings_text).value(), std::move(next), *record);
}

Result<std::optional<ClaudeSettingsPlan>> plan_claude_settings_removal(const ClaudeSettingsRead& read) {
  auto parsed = parse_claude_settings(read.settings);
  if (!parsed) return std::move(parsed).take_error();
  auto shape = check_settings_shape(*parsed);
  if (!shape) return std::move(shape).take_error();
  json& value = *parsed;
  auto record = read_picker_state(read.record);
  if (!record) return std::move(record).take_error();
  // Taken before the loop below erases the token, since the API key is compared with it.
  std::optional<json> gateway_token = env_value(value, kAnthropicAuthToken);
  // An ANTHROPIC_API_KEY is the user's own unless it is the gateway's key or
  // the empty one the apply wrote.
  auto ours = [&](const std::string& key, const json& entry) {
    // Every key other than ANTHROPIC_API_KEY is judged by name alone.
    if (key != kAnthropicApiKey) return claude_gateway_env_key(key);
    return (gateway_token && gateway_token->is_string() && entry == *gateway_token) ||
           written_last(*record, key, entry);
  };

  auto env = value.find("env");
  if (env != value.end()) {
    bool removed = false;
    for (auto it = env->begin(); it != env->end();) {
      if (ours(it.key(), it.value())) {
        // erase returns the next entry, which keeps the iteration valid while entries are removed.
        it = env->erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    // Claude Code's own variables: the user's value back where ours still is.
    for (std::string_view name : kClaudeTuningEnv) {
      auto it = env->find(std::string(name));
      // written_last is false without a record, so the user_env lookup below runs only when a
      // record exists.
      if (it == env->end() || !written_last(*record, name, *it)) continue;
      if (auto own = user_value((*record)->user_env, std::string(name))) {
        *it = std::move(*own);
      } else {
        env->erase(it);
        removed = true;
      }
    }
    // env is dropped only when this removal emptied it; an env that was already empty stays.
    if (removed && env->empty()) value.erase(env);
  }

  if (!*record) {
    auto settings_text = serialize_claude_settings(value, read.settings);
    if (!settings_text) return std::move(settings_text).take_error();
    // With no record and nothing stripped, both files stay as they are.
    if (*settings_text == read.settings) return std::optional<ClaudeSettingsPlan>();
    // The text written is ours from now on: a reset record says so, and a
    // later write keeps the user's text in the backup.
    auto plan = plan_of(std::move(settings_text).value(), ClaudePickerState{}, std::nullopt);
    if (!plan) return std::move(plan).take_error();
    return std::optional<ClaudeSettingsPlan>(std::move(plan).value());
  }

  const ClaudePickerState& state = **record;
  // The user's key goes back only when there is no ANTHROPIC_API_KEY in env after stripping (the
  // "" was removed above), so a key set since the apply stays.
  if (state.user_api_key && !(gateway_token && json_equal(*state.user_api_key, *gateway_token)) &&
      !env_value(value, kAnthropicApiKey)) {
    if (!value.contains("env")) value["env"] = json::object();
    value["env"][std::string(kAnthropicApiKey)] = *state.user_api_key;
  }
  auto restored = restore_claude_effort_defaults(value, state.efforts);
  if (!restored) return std::move(restored).take_error();
  auto windows = restore_model_setting(value, kClaudeCompactWindowKey, state.compact_windows);
  if (!windows) return std::move(windows).take_error();
  auto picker = value.find("modelPicker");
  // The picker is restored only while the file still holds the one generated. When
  // previous_present is false the key is removed, otherwise previous is written, even if it is
  // null.
  if (!state.generated.is_null() && picker != value.end() && json_equal(*picker, state.generated)) {
    if (state.previous_present)
      *picker = state.previous;
    else
      value.erase(picker);
  }
  auto settings_text = serialize_claude_settings(value, read.settings);
  if (!settings_text) return std::move(settings_text).take_error();
  // The record resets to an empty state whose generated is null; ours carries the old record's
  // hash.
  auto plan = plan_of(std::move(settings_text).value(), ClaudePickerState{}, *record);
  if (!plan) return std::move(plan).take_error();
  return std::optional<ClaudeSettingsPlan>(std::move(plan).value());
}

namespace {

Result<WrittenFile> write_plan(const fs::path& settings_path, ClaudeSettingsPlan plan, FileStamp read,
                               FileSystem& fsys) {
  // The record is written first; only the settings entry carries the read stamp and the texts the
  // backup skips.
  auto written = write_files_transaction(
      {{picker_state_path(settings_path), std::move(plan.record)},
       {settings_path, std::move(plan.settings), std::move(read), std::move(plan.ours)}},
      fsys);
  if (!written) return std::move(written).take_error();
  // The settings file is the last entry, and that entry is what callers report.
  return written->back();
}

}  // namespace

Result<ClaudeSettingsWritten> write_claude_settings(const fs::path& settings_path, std::string_view endpoint,
                                                    std::string_view api_key, std::string_view model,
                                                    const json& picker, const std::vector<ModelInfo>& models,
                                                    const ClaudeLimits& limits, FileSystem& fsys) {
  auto read = read_config_stamp(settings_path, fsys);
  if (!read) return std::move(read).take_error();
  auto plan = plan_claude_settings({read->text, read_existing_config_text(picker_state_path(settings_path), fsys)},
                                   {endpoint, api_key, model, picker, models, limits});
  if (!plan) return std::move(plan).take_error();
  // Taken before the plan is moved into write_plan.
  bool keeps_user_api_key = plan->keeps_user_api_key;
  auto written = write_plan(settings_path, std::move(plan).value(), std::move(read).value(), fsys);
  if (!written) return std::move(written).take_error();
  return ClaudeSettingsWritten{std::move(written).value(), keeps_user_api_key};
}

Result<std::optional<WrittenFile>> remove_claude_settings(const fs::path& settings_path, FileSystem& fsys) {
  auto existing = read_existing_config_stamp(settings_path, fsys);
  if (!existing) return std::move(existing).take_error();
  // No settings.json means nothing to restore, and the record is not touched either.
  if (!*existing) return std::optional<WrittenFile>();
  FileStamp read = std::move(**existing);
  auto plan = plan_claude_settings_removal(
      {read.text, read_existing_config_text(picker_state_path(settings_path), fsys)});
  if (!plan) return std::move(plan).take_error();
  // With nothing to change, only the settings path is reported and nothing is written.
  if (!*plan) return std::optional<WrittenFile>(WrittenFile{display_path(read.target), {}});
  auto written = write_plan(settings_path, std::move(**plan), std::move(read), fsys);
  if (!written) return std::move(written).take_error();
  return std::optional<WrittenFile>(std::move(written).value());
}

Result<ClaudeSettingsWritten> write_claude_config(std::string_view endpoint, std::string_view api_key,
                                                  std::string_view model, const json& picker,
                                                  const std::vector<ModelInfo>& models, const ClaudeLimits& limits,
                                                  FileSystem& fsys) {
  auto path = claude_settings_path();
  if (!path) return err(std::string(kHomeNotFound));
  // Each run of the lambda starts in write_claude_settings with fresh reads of both files, so a
  // retry plans from what is then on disk.
  return retry_stale(
      [&] { return write_claude_settings(*path, endpoint, api_key, model, picker, models, limits, fsys); });
}

Result<std::optional<WrittenFile>> remove_claude_config(FileSystem& fsys) {
  auto path = claude_settings_path();
  if (!path) return err(std::string(kHomeNotFound));
  return retry_stale([&] { return remove_claude_settings(*path, fsys); });
}

}  // namespace tessary
