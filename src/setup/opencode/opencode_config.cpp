#include "setup/opencode/opencode_config.hpp"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/path_text.hpp"
#include "core/text.hpp"
#include "files/user_values.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "platform/app_data.hpp"
#include "platform/environment.hpp"
#include "tools/tool_homes.hpp"

namespace tessary {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kJson = "opencode.json";
constexpr std::string_view kJsonc = "opencode.jsonc";
constexpr std::string_view kParseFailed = "OpenCode 설정 파일 파싱 실패";
constexpr std::string_view kRootNotObject = "opencode.json 최상위가 객체가 아닙니다";
constexpr std::string_view kProviderNotObject = "provider가 객체가 아닙니다";
constexpr std::string_view kRecordInvalid = "Tessary OpenCode 상태 파일이 올바르지 않습니다";
constexpr std::string_view kRecordSuffix = ".tessary-state.json";
constexpr std::string_view kProviderPrefix = "tessary/";
// The most output tokens OpenCode asks any model for.
constexpr uint64_t kOpenCodeOutputCap = 32000;
// The room a window must leave beside the output: OpenCode's own prompt is
// about 8,000 tokens, and it compacts whenever a turn leaves less than that.
constexpr uint64_t kOpenCodeMinRoom = 16000;
// The keys whose user values the record keeps.
constexpr const char* kModelKeys[] = {"model", "small_model"};

// What the record beside the file holds.
struct OpenCodeRecord {
  std::optional<UserValues> user_settings;  // nothing when not applied
  std::optional<std::string> written;       // content_hash of the file written last
};

// A model that names our provider: the restore takes it away with the provider.
bool names_our_provider(const json& value) {
  return value.is_string() && value.get<std::string>().starts_with(kProviderPrefix);
}

Result<std::optional<OpenCodeRecord>> read_record(const fs::path& path, FileSystem& fsys) {
  auto read = read_existing_config_text(path, fsys);
  if (!read) return std::move(read).take_error();
  if (!*read) return std::optional<OpenCodeRecord>();
  const std::string& text = **read;
  auto value = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = true});
  if (!value || !value->is_object() || value->value("version", json()) != 1) return err(std::string(kRecordInvalid));
  OpenCodeRecord record;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (it.key() == "version") continue;
    if (it.key() == "userSettings" && read_user_values(it.value(), record.user_settings)) continue;
    if (it.key() == "writtenConfig" && it.value().is_string()) {
      record.written = it.value().get<std::string>();
      continue;
    }
    return err(std::string(kRecordInvalid));
  }
  return std::optional<OpenCodeRecord>(std::move(record));
}

Result<std::string> record_text(const OpenCodeRecord& record) {
  nlohmann::ordered_json value;
  value["version"] = 1;
  value["userSettings"] = user_values_json(record.user_settings);
  if (record.written) value["writtenConfig"] = *record.written;
  auto text = write_json_declared(value);
  if (!text) return err(fill("opencode.json 직렬화 실패: {}", {text.error()}));
  return text;
}

std::vector<std::string> ours_of(const std::optional<OpenCodeRecord>& record) {
  if (!record || !record->written) return {};
  return {*record->written};
}

Error conversion_error(const fs::path& path, std::string_view text) {
  return err(fill("{} 변환 실패: {}", {display_path(path), text}));
}

// The file's root object. The reader's own message is dropped: it says
// nothing the user can act on that the file name does not.
Result<json> parse_root(std::string_view text) {
  auto parsed = read_json(text, {.syntax = JsonSyntax::json5});
  if (!parsed) return err(std::string(kParseFailed));
  if (!parsed->is_object()) return err(std::string(kRootNotObject));
  return std::move(parsed).value();
}

Result<std::string> serialize(const json& root) {
  auto text = write_json_sorted(root);
  if (!text) return err(fill("opencode.json 직렬화 실패: {}", {text.error()}));
  return std::move(text).value();
}

// The efforts a model that reasons offers OpenCode, cheapest first: its
// title request takes the first. Those of its level list, else those it
// states as supported; none, and OpenCode sends no effort at all.
json reasoning_options(const ModelInfo& info) {
  json words = json::array();
  for (std::string_view word : kReasoningLevels) {
    auto flag = info.level_flags.find(std::string(word));
    bool listed = info.reasoning_levels ? std::any_of(info.reasoning_levels->begin(), info.reasoning_levels->end(),
                                                      [&](const ReasoningLevel& l) { return l.effort == word; })
                                        : flag != info.level_flags.end() && flag->second;
    if (listed && !(flag != info.level_flags.end() && !flag->second)) words.push_back(std::string(word));
  }
  if (words.empty()) return json::array();
  return json::array({{{"type", "effort"}, {"values", std::move(words)}}});
}

// The selected model's entry. OpenCode asks every model for the output
// limit of its entry (32,000 tokens without one) and compacts for its
// window: both come from what the gateway states, 0 where it states none,
// which OpenCode takes for unknown. A window that leaves OpenCode's own
// prompt too little room beside the output would set off a compaction after
// every turn: it is left unknown.
json model_entry(std::string_view model, const ModelInfo* info) {
  json entry{{"name", std::string(model)}};
  if (!info) return entry;
  uint64_t output = info->max_output_tokens.value_or(0);
  uint64_t asked = output ? std::min(output, kOpenCodeOutputCap) : kOpenCodeOutputCap;
  uint64_t context = info->context_window.value_or(0);
  if (context < asked + kOpenCodeMinRoom) context = 0;
  if (output || context) entry["limit"] = json{{"context", context}, {"output", output}};
  if (!info->reasoning_off) {
    entry["reasoning"] = true;
    entry["reasoning_options"] = reasoning_options(*info);
  }
  return entry;
}

json provider_entry(std::string_view v1_base, std::string_view api_key, std::string_view model, const ModelInfo* info) {
  json models = json::object();
  models[std::string(model)] = model_entry(model, info);
  return json{{"models", std::move(models)},
              {"name", "Tessary"},
              {"npm", "@ai-sdk/openai-compatible"},
              {"options", json{{"apiKey", std::string(api_key)}, {"baseURL", std::string(v1_base)}}}};
}

// The new text of the applied file, or the error text before wrapping; the
// user's values of the model keys go into `found`.
Result<std::string> applied_text(std::string_view old_text, std::string_view v1_base, std::string_view api_key,
                                 std::string_view model, const ModelInfo* info, std::vector<FoundValue>& found) {
  json root;
  if (trim_unicode_space(old_text).empty()) {
    root = json{{"$schema", std::string(kOpenCodeSchema)}};
  } else {
    auto parsed = parse_root(old_text);
    if (!parsed) return std::move(parsed).take_error();
    root = std::move(parsed).value();
  }
  for (const char* key : kModelKeys) {
    auto it = root.find(key);
    if (it == root.end())
      found.push_back({key, std::nullopt, false});
    else
      found.push_back({key, *it, names_our_provider(*it)});
  }
  auto provider = root.find("provider");
  if (provider == root.end()) provider = root.emplace("provider", json::object()).first;
  if (!provider->is_object()) return err(std::string(kProviderNotObject));
  (*provider)["tessary"] = provider_entry(v1_base, api_key, model, info);
  root["model"] = "tessary/" + std::string(model);
  return serialize(root);
}

// The restored text: the old text itself when none of our keys was there.
Result<std::string> restored_text(const std::string& old_text, const std::optional<UserValues>& recorded) {
  auto parsed = parse_root(old_text);
  if (!parsed) return std::move(parsed).take_error();
  json& root = *parsed;
  bool removed = false;
  for (const char* key : kModelKeys) {
    auto it = root.find(key);
    if (it == root.end() || !names_our_provider(*it)) continue;
    if (auto own = user_value(recorded, key))
      *it = std::move(*own);
    else
      root.erase(it);
    removed = true;
  }
  if (auto it = root.find("provider"); it != root.end()) {
    if (!it->is_object()) return err(std::string(kProviderNotObject));
    if (it->erase("tessary") > 0) {
      removed = true;
      if (it->empty()) root.erase(it);
    }
  }
  if (!removed) return old_text;
  return serialize(root);
}

// The first of the two names that exists in `folder` (a link counts), else
// the folder's "opencode.json".
Result<fs::path> pick_opencode_config_file(const fs::path& folder, std::string_view first, FileSystem& fsys) {
  std::string_view second = first == kJson ? kJsonc : kJson;
  for (std::string_view name : {first, second}) {
    fs::path candidate = folder / std::string(name);
    auto exists = config_path_exists(candidate, fsys);
    if (!exists) return std::move(exists).take_error();
    if (*exists) return candidate;
  }
  return folder / std::string(kJson);
}

}  // namespace

Result<fs::path> opencode_config_path(FileSystem& fsys) {
  auto profile = user_profile_dir();
  if (!profile) return err(std::string(kHomeNotFound));
  auto config_file = tool_path_variable("OPENCODE_CONFIG");
  if (auto dir = tool_path_variable("OPENCODE_CONFIG_DIR")) return pick_opencode_config_file(*dir, kJsonc, fsys);
  if (config_file) return *config_file;
  return pick_opencode_config_file(user_config_home(*profile) / "opencode", kJsonc, fsys);
}

fs::path opencode_record_path(const fs::path& config_path) {
  fs::path out = config_path;
  out.replace_filename(path_from_utf8(path_to_utf8(config_path.filename()) + std::string(kRecordSuffix)));
  return out;
}

Result<WrittenFile> write_opencode_config(std::string_view v1_base, std::string_view api_key, std::string_view model,
                                          const ModelInfo* info, FileSystem& fsys) {
  return retry_stale([&]() -> Result<WrittenFile> {
    auto path = opencode_config_path(fsys);
    if (!path) return std::move(path).take_error();
    auto old_text = read_config_stamp(*path, fsys);
    if (!old_text) return std::move(old_text).take_error();
    fs::path record_path = opencode_record_path(*path);
    auto record = read_record(record_path, fsys);
    if (!record) return std::move(record).take_error();
    std::vector<FoundValue> found;
    auto text = applied_text(old_text->text, v1_base, api_key, model, info, found);
    if (!text) return conversion_error(*path, text.error());
    std::string contents = keep_byte_order_mark(old_text->text, *text);
    OpenCodeRecord next{user_values_at_apply(found, *record ? (*record)->user_settings : std::nullopt),
                        content_hash(contents)};
    auto next_text = record_text(next);
    if (!next_text) return conversion_error(*path, next_text.error());
    auto written = write_files_transaction(
        {{record_path, *next_text}, {*path, std::move(contents), std::move(old_text).value(), ours_of(*record)}}, fsys);
    if (!written) return std::move(written).take_error();
    return written->back();
  });
}

Result<std::optional<WrittenFile>> remove_opencode_config(FileSystem& fsys) {
  return retry_stale([&]() -> Result<std::optional<WrittenFile>> {
    auto path = opencode_config_path(fsys);
    if (!path) return std::move(path).take_error();
    auto existing = read_existing_config_stamp(*path, fsys);
    if (!existing) return std::move(existing).take_error();
    if (!*existing) return std::optional<WrittenFile>();
    FileStamp old_text = std::move(**existing);
    fs::path record_path = opencode_record_path(*path);
    auto record = read_record(record_path, fsys);
    if (!record) return std::move(record).take_error();
    auto text = restored_text(old_text.text, *record ? (*record)->user_settings : std::nullopt);
    if (!text) return conversion_error(*path, text.error());
    std::string contents = keep_byte_order_mark(old_text.text, *text);
    if (!*record) {
      auto written = write_with_backup(*path, contents, old_text, fsys);
      if (!written) return std::move(written).take_error();
      return std::optional<WrittenFile>(std::move(written).value());
    }
    auto next_text = record_text({std::nullopt, content_hash(contents)});
    if (!next_text) return conversion_error(*path, next_text.error());
    auto written = write_files_transaction(
        {{record_path, *next_text}, {*path, std::move(contents), std::move(old_text), ours_of(*record)}}, fsys);
    if (!written) return std::move(written).take_error();
    return std::optional<WrittenFile>(written->back());
  });
}

}  // namespace tessary
