#include "setup/opencode/opencode_config.hpp"

#include <nlohmann/json.hpp>

#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "core/text.hpp"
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

json provider_entry(std::string_view v1_base, std::string_view api_key, std::string_view model) {
  json models = json::object();
  models[std::string(model)] = json{{"name", std::string(model)}};
  return json{{"models", std::move(models)},
              {"name", "Tessary"},
              {"npm", "@ai-sdk/openai-compatible"},
              {"options", json{{"apiKey", std::string(api_key)}, {"baseURL", std::string(v1_base)}}}};
}

// The new text of the applied file, or the error text before wrapping.
Result<std::string> applied_text(std::string_view old_text, std::string_view v1_base, std::string_view api_key,
                                 std::string_view model) {
  json root;
  if (trim_unicode_space(old_text).empty()) {
    root = json{{"$schema", std::string(kOpenCodeSchema)}};
  } else {
    auto parsed = parse_root(old_text);
    if (!parsed) return std::move(parsed).take_error();
    root = std::move(parsed).value();
  }
  auto provider = root.find("provider");
  if (provider == root.end()) provider = root.emplace("provider", json::object()).first;
  if (!provider->is_object()) return err(std::string(kProviderNotObject));
  (*provider)["tessary"] = provider_entry(v1_base, api_key, model);
  root["model"] = "tessary/" + std::string(model);
  return serialize(root);
}

// The restored text: the old text itself when none of our keys was there.
Result<std::string> restored_text(const std::string& old_text) {
  auto parsed = parse_root(old_text);
  if (!parsed) return std::move(parsed).take_error();
  json& root = *parsed;
  bool removed = root.erase("model") > 0;
  removed = root.erase("small_model") > 0 || removed;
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

Result<WrittenFile> write_opencode_config(std::string_view v1_base, std::string_view api_key,
                                          std::string_view model, FileSystem& fsys) {
  return retry_stale([&]() -> Result<WrittenFile> {
    auto path = opencode_config_path(fsys);
    if (!path) return std::move(path).take_error();
    auto old_text = read_config_stamp(*path, fsys);
    if (!old_text) return std::move(old_text).take_error();
    auto text = applied_text(old_text->text, v1_base, api_key, model);
    if (!text) return conversion_error(*path, text.error());
    return write_with_backup(*path, keep_byte_order_mark(old_text->text, *text), *old_text, fsys);
  });
}

Result<std::optional<WrittenFile>> remove_opencode_config(FileSystem& fsys) {
  return retry_stale([&]() -> Result<std::optional<WrittenFile>> {
    auto path = opencode_config_path(fsys);
    if (!path) return std::move(path).take_error();
    auto exists = config_path_exists(*path, fsys);
    if (!exists) return std::move(exists).take_error();
    if (!*exists) return std::optional<WrittenFile>();
    auto old_text = read_config_stamp(*path, fsys);
    if (!old_text) return std::move(old_text).take_error();
    auto text = restored_text(old_text->text);
    if (!text) return conversion_error(*path, text.error());
    auto written = write_with_backup(*path, keep_byte_order_mark(old_text->text, *text), *old_text, fsys);
    if (!written) return std::move(written).take_error();
    return std::optional<WrittenFile>(std::move(written).value());
  });
}

}  // namespace tessary
