#include "settings/app_settings.hpp"

#include <filesystem>
#include <variant>
#include <vector>

#include "core/json_out.hpp"
#include "core/text.hpp"
#include "files/file_writer.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "platform/app_data.hpp"
#include "platform/file_system.hpp"

namespace tessary {
namespace {

using nlohmann::json;

using Models = std::map<std::string, std::string>;

// The fields, each once: what the file holds, in its order, which is also
// the order of the `load_settings` answer. A tool's option is a field of its
// own, its value in AppSettings::options.
struct Field {
  std::string name;
  std::variant<std::string AppSettings::*, Models AppSettings::*, const ToolOption*> member;
};

const std::vector<Field>& settings_fields() {
  static const std::vector<Field> fields = [] {
    std::vector<Field> list = {
        {"tool", &AppSettings::tool},
        {"endpoint", &AppSettings::endpoint},
        {"model", &AppSettings::model},
        {"models", &AppSettings::models},
    };
    for_each_tool_option([&](const ToolOption& option) { list.push_back({std::string(option.name), &option}); });
    list.push_back({"mcpTool", &AppSettings::mcpTool});
    list.push_back({"mcpEndpoint", &AppSettings::mcpEndpoint});
    return list;
  }();
  return fields;
}

// Calls `use` with the field's value in `s`.
template <class Use>
decltype(auto) with_value(const Field& f, AppSettings& s, Use use) {
  return std::visit(
      [&](auto member) -> decltype(auto) {
        if constexpr (std::is_same_v<decltype(member), const ToolOption*>)
          return use(s.options[std::string(member->name)]);
        else
          return use(s.*member);
      },
      f.member);
}

template <class Use>
decltype(auto) with_value(const Field& f, const AppSettings& s, Use use) {
  return std::visit(
      [&](auto member) -> decltype(auto) {
        if constexpr (std::is_same_v<decltype(member), const ToolOption*>) {
          auto it = s.options.find(member->name);
          return use(it != s.options.end() ? it->second : member->initial);
        } else {
          return use(s.*member);
        }
      },
      f.member);
}

// Each field type's reader: false when the value has the wrong type.
bool read_value(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool read_value(const json& v, Models& out) {
  if (!v.is_object()) return false;
  Models models;
  for (const auto& [k, value] : v.items()) {
    if (!value.is_string()) return false;
    models[k] = value.get<std::string>();
  }
  out = std::move(models);
  return true;
}

bool read_value(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool read_field(const Field& f, const json& v, AppSettings& s) {
  return with_value(f, s, [&](auto& value) { return read_value(v, value); });
}

// The field's value in the file.
nlohmann::ordered_json file_value(const std::string& value) { return value; }
nlohmann::ordered_json file_value(bool value) { return value; }
nlohmann::ordered_json file_value(const Models& models) {
  auto object = nlohmann::ordered_json::object();
  for (const auto& [k, v] : models) object[k] = v;
  return object;
}

// The field's value in the answer.
void answer_value(JsonOut& out, const std::string& value) { out.string(value); }
void answer_value(JsonOut& out, bool value) { out.boolean(value); }
void answer_value(JsonOut& out, const Models& models) {
  out.begin_object();
  for (const auto& [k, v] : models) out.key(k).string(v);
  out.end_object();
}

// A tool applied with a model but without its entry in `models` (a file from
// before that map existed) gets one.
void back_fill(AppSettings& s) {
  if (trim_unicode_space(s.tool).empty() || trim_unicode_space(s.model).empty()) return;
  s.models.try_emplace(s.tool, s.model);
}

}  // namespace

Result<std::filesystem::path> app_settings_path() {
  auto dir = user_app_data_dir();
  if (!dir) return err("설정 디렉터리를 찾을 수 없습니다");
  return *dir / "tessary-tool" / "settings.json";
}

namespace {

// The record from the file's text; nothing when it is not a readable one.
std::optional<AppSettings> parse_app_settings(std::string_view text) {
  auto doc = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = true});
  if (!doc) return std::nullopt;
  AppSettings s;
  const auto& fields = settings_fields();
  if (doc->is_object()) {
    for (const auto& f : fields) {
      auto it = doc->find(f.name);
      if (it != doc->end() && !read_field(f, *it, s)) return std::nullopt;
    }
    return s;
  }
  if (doc->is_array()) {
    if (doc->size() > fields.size()) return std::nullopt;
    for (size_t i = 0; i < doc->size(); ++i)
      if (!read_field(fields[i], (*doc)[i], s)) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

struct LoadedSettings {
  AppSettings settings;
  std::optional<FileStamp> read;  // none when the file could not be looked at
};

Result<LoadedSettings> load_with_stamp(const std::filesystem::path& path) {
  // A file that cannot even be looked at (absent, a file where the folder
  // belongs, a folder the user may not enter) gives the defaults, as a
  // missing one does: the page then starts with an empty form.
  FileInfo info;
  int code = system_file_system().stat(path, info);
  if (code != 0) {
    LoadedSettings none;
    if (is_not_found(code)) none.read = FileStamp{path, false, {}, {}};
    return none;
  }
  auto read = read_config_stamp(path);
  if (!read) return std::move(read).take_error();
  AppSettings s = parse_app_settings(read->text).value_or(AppSettings{});
  back_fill(s);
  return LoadedSettings{std::move(s), std::move(read).value()};
}

}  // namespace

Result<AppSettings> load_app_settings() {
  auto path = app_settings_path();
  if (!path) return std::move(path).take_error();
  auto loaded = load_with_stamp(*path);
  if (!loaded) return std::move(loaded).take_error();
  return std::move(loaded->settings);
}

namespace {

// The file's text: declared order, two-space indentation, no final line break.
Result<std::string> app_settings_file_text(const AppSettings& s) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& f : settings_fields())
    doc[f.name] = with_value(f, s, [](const auto& value) { return file_value(value); });
  return write_json_declared(doc);
}

Result<void> save_based_on(const std::filesystem::path& settings_path, const AppSettings& settings,
                           const FileStamp* based_on) {
  auto dir = settings_path.parent_path();
  if (auto made = create_folders(dir); !made) return err(fill("{} 생성 실패: {}", {display_path(dir), made.error()}));
  auto text = app_settings_file_text(settings);
  if (!text) return err(fill("직렬화 실패: {}", {text.error()}));
  // A link to the file (dotfiles) stays a link.
  auto target = resolve_config_target(settings_path);
  if (!target) return std::move(target).take_error();
  auto written = based_on ? atomic_write(*target, *text, *based_on) : atomic_write(*target, *text);
  if (!written) {
    Error e = std::move(written).take_error();
    e.text = fill("{} 쓰기 실패: {}", {display_path(*target), e.text});
    return e;  // a stale one stays stale
  }
  return Ok{};
}

}  // namespace

Result<void> save_app_settings(const AppSettings& settings) {
  auto path = app_settings_path();
  if (!path) return std::move(path).take_error();
  return save_based_on(*path, settings, nullptr);
}

Result<void> update_app_settings(const std::function<void(AppSettings&)>& change, bool defaults_when_unreadable) {
  auto path = app_settings_path();
  if (!path) return std::move(path).take_error();
  return retry_stale([&]() -> Result<void> {
    auto loaded = load_with_stamp(*path);
    if (!loaded && !defaults_when_unreadable) return std::move(loaded).take_error();
    LoadedSettings current = loaded ? std::move(loaded).value() : LoadedSettings{};
    change(current.settings);
    return save_based_on(*path, current.settings, current.read ? &*current.read : nullptr);
  });
}

std::string app_settings_json(const AppSettings& s) {
  JsonOut out;
  out.begin_object();
  for (const auto& f : settings_fields()) {
    out.key(f.name);
    with_value(f, s, [&](const auto& value) { answer_value(out, value); });
  }
  out.end_object();
  return out.take();
}

}  // namespace tessary
