// OpenCode's configuration file: the apply adds the gateway's provider entry
// and makes the chosen model OpenCode's model; the restore takes both off.
// The file may be JSON or JSON5; a changed file is written back as plain
// JSON, keys in byte order. Error texts are Korean only: callers log them
// under their step label and show their own message.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "files/file_writer.hpp"
#include "gateway/model_info.hpp"
#include "platform/file_system.hpp"

namespace tessary {

inline constexpr std::string_view kOpenCodeSchema = "https://opencode.ai/config.json";

// The file the apply and the restore edit: in $OPENCODE_CONFIG_DIR when it
// is set and not empty, else $OPENCODE_CONFIG as named, else in the user's
// opencode folder. In a folder "opencode.jsonc" wins over "opencode.json"
// (OpenCode reads the .jsonc over the .json), and a folder without either
// gets "opencode.json".
Result<std::filesystem::path> opencode_config_path(FileSystem& fs = system_file_system());

// The record beside the file ("opencode.json" -> "opencode.json.tessary-state.json"):
// the user's own `model` and `small_model` that an apply found, for the
// restore to put back, and what was written last.
std::filesystem::path opencode_record_path(const std::filesystem::path& config_path);

// `v1_base` is the gateway base (`GatewayUrls::v1_base`); `info` is what the
// gateway check says of the model (none: nothing), whose limits and
// reasoning go into its entry.
Result<WrittenFile> write_opencode_config(std::string_view v1_base, std::string_view api_key, std::string_view model,
                                          const ModelInfo* info = nullptr, FileSystem& fs = system_file_system());

// Nothing when the file does not exist; a file without our keys keeps its
// own text and is not written. A `model` or `small_model` naming our
// provider gets the user's own value back (or goes); any other stays.
Result<std::optional<WrittenFile>> remove_opencode_config(FileSystem& fs = system_file_system());

}  // namespace tessary
