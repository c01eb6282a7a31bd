// Codex's config.toml pointed at the gateway and taken back off, with the
// model catalog beside it and the ownership record that proves the catalog
// setting is ours. The config is edited through TomlDocument, so every key,
// table and comment that is not ours stays byte for byte.
//
// Error texts are fixed-language (Korean or English, as Codex users have
// always seen them); the caller logs them under its step label and shows the
// user its own message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "files/file_writer.hpp"
#include "files/user_values.hpp"
#include "formats/toml_document.hpp"
#include "gateway/model_info.hpp"
#include "platform/file_system.hpp"
#include "setup/codex/catalog_result.hpp"

namespace tessary {

inline constexpr std::string_view kCodexProviderId = "tessary";
inline constexpr std::string_view kCodexConfigInvalid =
    "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요.";
inline constexpr std::string_view kModelProvidersNotTable = "model_providers가 테이블이 아닙니다";
inline constexpr std::string_view kTessaryProviderNotTable = "model_providers.tessary가 테이블이 아닙니다";
inline constexpr std::string_view kMissingCodexConfigDir = "Missing Codex config directory";
inline constexpr std::string_view kCatalogPathNotUtf8 = "Codex catalog path is not valid UTF-8";
inline constexpr std::string_view kCatalogSettingNotString = "model_catalog_json must be a string path";
inline constexpr std::string_view kOwnershipMissingApply =
    "Tessary catalog ownership record is missing; cannot safely replace";
inline constexpr std::string_view kOwnershipMissingRestore =
    "Tessary catalog ownership record is missing; cannot safely restore";
inline constexpr std::string_view kOwnershipInvalid = "Tessary catalog ownership record is invalid";
inline constexpr std::string_view kOwnershipMismatch =
    "Tessary catalog ownership record does not match this configuration";
inline constexpr std::string_view kCannotSerializeOwnership = "Cannot serialize catalog ownership";

// The built-in listing's limits: its wait and the most output it may print.
inline constexpr uint64_t kCodexListingSeconds = 5;
inline constexpr size_t kCodexListingMaxBytes = 33554432;

// "tessary-models-state.json": which catalog setting is ours, and what the
// setting was before we first took it over; while applied, the user's own
// `model`, `model_provider` and `model_auto_compact_token_limit` that the
// apply replaced, and the model it wrote. Records without the newer keys
// still read.
struct CatalogOwnership {
  uint32_t version = 1;
  std::string managed_path;
  std::optional<std::string> previous_catalog;
  std::optional<UserValues> user_settings = std::nullopt;   // "userSettings": nothing when not applied
  std::optional<std::string> applied_model = std::nullopt;  // "appliedModel"
  std::optional<std::string> written_config =
      std::nullopt;  // "writtenConfig": content_hash of the config.toml written last
};

struct CodexCatalogPaths {
  std::filesystem::path catalog;    // model-catalogs/tessary-models.json
  std::filesystem::path ownership;  // model-catalogs/tessary-models-state.json
};

// config.toml in Codex's home (codex_home: CODEX_HOME or the profile's
// .codex), or kHomeNotFound without a profile folder.
Result<std::filesystem::path> codex_config_path();

Result<CodexCatalogPaths> codex_catalog_paths(const std::filesystem::path& config_path);

// The root `model_catalog_json` text; nothing when absent.
Result<std::optional<std::string>> read_model_catalog_json(const TomlDocument& doc);

// The record, nothing when the file does not exist, or an error text. Only a
// version 1 record that manages `expected_catalog` and does not remember it
// as the previous setting is accepted.
Result<std::optional<CatalogOwnership>> read_catalog_ownership(const std::filesystem::path& record_path,
                                                               const std::string& expected_catalog,
                                                               FileSystem& fs = system_file_system());

// What `<cli> debug models --bundled` prints, when it finishes in time with
// code 0 and prints a JSON object whose "models" is an array; every failure
// is silent and gives nothing.
std::optional<nlohmann::json> list_codex_builtin_models(const std::string& cli_path);

// The same for the Codex CLI that resolve_cli_path finds; nothing without one.
std::optional<nlohmann::json> list_codex_builtin_models();

// The steps read, plan, then write. What they read: config.toml's text
// ("" when missing) and the ownership record's read: its text, nothing when
// it does not exist, or the read's error, which counts only where the plan
// needs the record.
struct CodexConfigRead {
  std::string_view config;
  Result<std::optional<std::string>> record = std::optional<std::string>();
};

// What the apply writes in. `v1_base` is `GatewayUrls::v1_base`.
struct CodexConfigInput {
  std::string_view v1_base;
  std::string_view api_key;
  std::string_view model;
  bool requires_openai_auth = false;
};

// The new texts: the ownership record (nothing: config.toml is written
// alone), then config.toml, whose backup does not take a text in `ours`
// (those the product wrote there). The apply puts the catalog before both.
struct CodexConfigPlan {
  CodexCatalogPaths paths;
  std::string catalog_path;  // the catalog's path as config.toml names it
  std::optional<std::string> record;
  std::string config;
  std::vector<std::string> ours;
};

// The apply's and the restore's texts from what was read at `config_path`
// (the catalog's place follows from it); no file, clock or environment.
Result<CodexConfigPlan> plan_codex_config(const std::filesystem::path& config_path, const CodexConfigRead& read,
                                          const CodexConfigInput& input);
Result<CodexConfigPlan> plan_codex_config_removal(const std::filesystem::path& config_path,
                                                  const CodexConfigRead& read);

struct CodexApplyResult {
  WrittenFile config;  // config.toml
  CatalogResult catalog;
};

// The Codex step of apply_setup. `v1_base` is `GatewayUrls::v1_base`;
// `model_ids` the verified chat model ids; `infos` their model information. Nothing is written unless everything is in
// order; the catalog, the ownership record and config.toml change as one transaction. A change made to config.toml
// while Codex lists its models is kept.
Result<CodexApplyResult> write_codex_config(const std::string& v1_base, const std::string& api_key,
                                            const std::string& model, bool requires_openai_auth,
                                            const std::vector<std::string>& model_ids,
                                            const std::vector<ModelInfo>& infos, FileSystem& fs = system_file_system());

// The Codex branch of restore_setup: nothing when there is no config.toml,
// else the config.toml written (unchanged text leaves the file and its backup
// alone). The user's own model settings go back where the file still holds
// the product's; the catalog stays, and its record forgets the applied state.
Result<std::optional<WrittenFile>> remove_codex_config(FileSystem& fs = system_file_system());

}  // namespace tessary
