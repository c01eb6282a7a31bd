// A fourth coding tool, made for the tests: a command line `fourth` that
// reads ~/.fourth/config.json, with an option of its own (`shareUsage`) and
// a part of the apply answer of its own (`fourthShared`). It is in a program
// when this folder's library is linked, as every tool is.
#include <filesystem>
#include <optional>

#include "core/json_out.hpp"
#include "platform/environment.hpp"
#include "setup/tool_setup.hpp"

namespace tessary {

namespace {

// The tool's one option. Its start value in the saved settings is false, as load_settings shows.
constexpr std::string_view kShareUsage = "shareUsage";
constexpr ToolOption kOptions[] = {{kShareUsage, false}};

// The id `fourth` is the value every command's `tool` field uses to reach this setup, and the
// `options` entry is what makes shareUsage required in apply input.
constexpr ToolFacts kFourthFacts{
    .id = "fourth",
    .display_name = "Fourth",
    .runs_cli = false,
    .processes = {"", "/fourth-tool/bin/fourth.js", {}, ""},
    .options = kOptions,
};

// Declares fourthShared as an answer part. The test shows every apply answer carrying it, as null
// when another tool is applied.
constexpr std::string_view kSharedPart = "fourthShared";
constexpr std::string_view kAnswerParts[] = {kSharedPart};

// Resolves to <profile>/.fourth, or nothing when user_profile_dir gives no folder.
std::optional<std::filesystem::path> fourth_folder(FileSystem&) {
  auto profile = user_profile_dir();
  if (!profile) return std::nullopt;
  return *profile / ".fourth";
}

// Turns the missing profile folder into the error "no profile folder", which both apply and
// restore return as it is.
Result<std::filesystem::path> config_path(FileSystem& fs) {
  auto folder = fourth_folder(fs);
  if (!folder) return err("no profile folder");
  return *folder / "config.json";
}

// Writes one JSON object of base URL, key, model and shareUsage through write_with_backup, and
// reports the same option value in the fourthShared part. An error from the path or from the write
// is returned before any part is set.
Result<ApplyResult> apply_fourth(ToolApplyContext& c) {
  auto path = config_path(c.fs);
  if (!path) return std::move(path).take_error();
  bool shared = c.input.option(kShareUsage);
  JsonOut text;
  text.begin_object()
      .key("baseUrl")
      .string(c.input.urls.v1_base)
      .key("apiKey")
      .string(c.input.api_key)
      .key("model")
      .string(c.input.model)
      .key(kShareUsage)
      .boolean(shared)
      .end_object();
  auto written = write_with_backup(*path, text.take() + "\n", c.fs);
  if (!written) return std::move(written).take_error();
  ApplyResult result;
  result.config = std::move(written).value();
  // The part's value is JSON text, so the answer shows a bare true or false.
  result.parts.emplace(kSharedPart, shared ? "true" : "false");
  return result;
}

// With no config file, stat fails and the result is empty, so nothing is written. Otherwise the
// file becomes `{}` through write_with_backup.
Result<std::optional<WrittenFile>> restore_fourth(FileSystem& fs) {
  auto path = config_path(fs);
  if (!path) return std::move(path).take_error();
  FileInfo info;
  if (fs.stat(*path, info) != 0) return std::optional<WrittenFile>();
  auto written = write_with_backup(*path, "{}\n", fs);
  if (!written) return std::move(written).take_error();
  return std::optional<WrittenFile>(std::move(written).value());
}

constinit const ToolSetup kFourthSetup{
    .facts = kFourthFacts,
    .apply = apply_fourth,
    .answer_parts = kAnswerParts,
    .apply_label = "write Fourth config",
    .restart_note = {"Fourth를 다시 실행하세요.", "Restart Fourth."},
    .restore = restore_fourth,
    .restore_label = "remove Fourth config",
    .reset_note = {"Fourth 설정을 초기화했습니다.", "Reset the Fourth configuration."},
    .files_folder = fourth_folder,
    .legacy = {},
    .mcp = nullptr,
};

// Constructing this object is what registers the tool, so linking the library is all a program
// needs to include it.
const ToolRegistration kRegistered{kFourthSetup};

}  // namespace

}  // namespace tessary
