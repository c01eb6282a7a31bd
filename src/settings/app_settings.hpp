// The system's own settings file: what the user last applied, kept between
// runs (the API key lives apart, in the credential store: saved_key.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/tool_facts.hpp"

namespace tessary {

// Each field's name and place, in the file and in the `load_settings` answer,
// come from one table (settings_fields() in app_settings.cpp): the tools'
// options, each under its own name, stand after `models`.
struct AppSettings {
  std::string tool;
  std::string endpoint;
  std::string model;
  std::map<std::string, std::string> models;  // last model per tool, byte order
  ToolOptionValues options = initial_tool_options();
  std::string mcpTool;
  std::string mcpEndpoint;

  bool operator==(const AppSettings&) const = default;
};

// tessary-tool/settings.json in the user's application-data folder, or
// "설정 디렉터리를 찾을 수 없습니다".
Result<std::filesystem::path> app_settings_path();

// The settings as the file holds them. A file whose information cannot be
// had (missing, or any other failure), or one that is not a readable
// AppSettings, gives the defaults; a file that cannot be read (or is not
// UTF-8) gives "{} 읽기 실패: {}".
Result<AppSettings> load_app_settings();

// Replaces the whole file (atomically: a save cut short keeps the old file).
Result<void> save_app_settings(const AppSettings& settings);

// Loads the settings, lets `change` set its fields and saves the result, all
// again from a fresh load when the file changed between the two. Call it
// under the settings lock. A file that cannot be read gives the defaults when
// `defaults_when_unreadable`, else the load's error.
Result<void> update_app_settings(const std::function<void(AppSettings&)>& change, bool defaults_when_unreadable);

// The compact JSON answer of `load_settings`.
std::string app_settings_json(const AppSettings& settings);

}  // namespace tessary
