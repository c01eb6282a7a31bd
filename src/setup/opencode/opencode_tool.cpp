/*
 * Registers OpenCode's setup description. The apply picks the model infos entry whose id equals
 * the chosen model and passes it, with the gateway base and key, to write_opencode_config. The
 * restore is remove_opencode_config, and the files folder is the chosen config file's parent.
 * There are no legacy variables and no MCP hooks.
 */
#include "setup/opencode/opencode_tool.hpp"

#include "gateway/model_info.hpp"
#include "setup/opencode/opencode_config.hpp"

namespace tessary {

namespace {

constexpr BilingualText kOpenCodeRestart{"OpenCode를 다시 실행하면 Tessary 모델이 선택됩니다.",
                                         "Restart OpenCode to use the selected Tessary model."};
constexpr BilingualText kOpenCodeReset{
    "OpenCode의 모델 선택을 초기화하고 Tessary provider를 제거했습니다. 다른 provider 정의와 plugin 설정은 "
    "유지됩니다.",
    "Reset the OpenCode model selection and removed the Tessary provider. Other provider definitions and plugin "
    "settings are unchanged.",
};

Result<ApplyResult> apply_opencode(ToolApplyContext& c) {
  const ModelInfo* info = nullptr;
  // With repeated ids the last match wins; with none, `info` stays null and the model entry gets
  // only its name.
  for (const auto& m : c.infos)
    if (m.id == c.model) info = &m;
  auto written = write_opencode_config(c.urls.v1_base, c.input.apiKey, c.model, info, c.fs);
  if (!written) return std::move(written).take_error();
  ApplyResult result;
  // Only `config` is set; OpenCode gets no catalog.
  result.config = std::move(written).value();
  return result;
}

// The chosen file's folder.
std::optional<std::filesystem::path> opencode_folder(FileSystem& fs) {
  auto path = opencode_config_path(fs);
  // When the path cannot be worked out, for example without a profile folder, there is no folder.
  if (!path) return std::nullopt;
  return path->parent_path();
}

}  // namespace

constinit const ToolSetup kOpenCodeSetup{
    .tool = ToolId::OpenCode,
    .apply = apply_opencode,
    .apply_label = "write OpenCode config",
    .restart_note = kOpenCodeRestart,
    .restore = remove_opencode_config,
    .restore_label = "remove OpenCode config",
    .reset_note = kOpenCodeReset,
    .files_folder = opencode_folder,
    .legacy = {},    // no earlier version set variables for OpenCode
    .mcp = nullptr,  // it takes no MCP server
};

}  // namespace tessary
