#include "setup/codex/codex_config.hpp"

#include <filesystem>
#include <future>
#include <limits>
#include <utility>

#include "core/path_text.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "setup/codex/codex_catalog.hpp"
#include "setup/codex/codex_tool.hpp"
#include "tools/cli_command.hpp"
#include "tools/tool_search.hpp"

namespace tessary {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const TomlPath kModelPath = {"model"};
const TomlPath kProviderPath = {"model_provider"};
const TomlPath kCompactLimitPath = {"model_auto_compact_token_limit"};
const TomlPath kProvidersPath = {"model_providers"};
const TomlPath kTessaryPath = {"model_providers", std::string(kCodexProviderId)};
const TomlPath kCatalogSettingPath = {"model_catalog_json"};

TomlPath tessary_key(std::string_view key) {
  TomlPath path = kTessaryPath;
  path.emplace_back(key);
  return path;
}

// The root keys the steps ask and edit: config.toml is read only as far as
// it can hold them (a long-time user's file is mostly projects), and whole
// at the edit's check.
const std::vector<std::string> kCodexRoots = {kModelPath[0], kProviderPath[0], kCompactLimitPath[0], kProvidersPath[0],
                                              kCatalogSettingPath[0]};

Result<TomlDocument> parse_codex_config(std::string text) {
  auto doc = TomlDocument::parse_roots(std::move(text), kCodexRoots);
  if (!doc) return err(std::string(kCodexConfigInvalid));
  return doc;
}

// A plan fails first for a config.toml that is not TOML at all, as when it
// was read whole before anything else: only the part under kCodexRoots was.
Result<CodexConfigPlan> unless_unreadable(Result<CodexConfigPlan> plan, std::string_view config) {
  if (!plan && !toml_text_reads(config)) return err(std::string(kCodexConfigInvalid));
  return plan;
}

// Runs the edits in order; the first failure ends them.
Result<void> all_of(std::initializer_list<Result<void>> steps) {
  for (const auto& step : steps)
    if (!step) return err(step.error());
  return Ok{};
}

Result<void> point_at_gateway(TomlDocument& doc, std::string_view v1_base, std::string_view api_key,
                              std::string_view model, bool requires_openai_auth) {
  auto root = all_of({doc.set_string(kModelPath, model), doc.set_string(kProviderPath, kCodexProviderId),
                      doc.remove(kCompactLimitPath)});
  if (!root) return root;

  if (doc.kind(kProvidersPath) == TomlKind::absent) {
    auto added = doc.add_table(kProvidersPath, TomlTableStyle::implicit);
    if (!added) return err(std::string(kModelProvidersNotTable));
  }
  if (!is_standard_table(doc.kind(kProvidersPath))) return err(std::string(kModelProvidersNotTable));
  if (doc.kind(kTessaryPath) == TomlKind::absent) {
    auto added = doc.add_table(kTessaryPath, TomlTableStyle::header);
    if (!added) return err(std::string(kTessaryProviderNotTable));
  }
  if (!is_standard_table(doc.kind(kTessaryPath))) return err(std::string(kTessaryProviderNotTable));

  auto name = doc.set_string(tessary_key("name"), "Tessary");
  auto url = doc.set_string(tessary_key("base_url"), v1_base);
  auto wire = doc.set_string(tessary_key("wire_api"), "responses");
  auto token = doc.set_string(tessary_key("experimental_bearer_token"), api_key);
  auto env_key = doc.remove(tessary_key("env_key"));
  auto auth_flag = requires_openai_auth ? doc.set_bool(tessary_key("requires_openai_auth"), true)
                                        : doc.remove(tessary_key("requires_openai_auth"));
  auto auth = doc.remove(tessary_key("auth"));
  return all_of({std::move(name), std::move(url), std::move(wire), std::move(token), std::move(env_key),
                 std::move(auth_flag), std::move(auth)});
}

// The root keys an apply replaces, as the file holds them before it.
struct ModelSettingsNow {
  std::optional<json> model, provider, limit;  // a text or an integer; nothing else can be kept
  bool limit_absent = true;
};

std::optional<json> keepable(const TomlDocument& doc, const TomlPath& path) {
  if (auto text = doc.string_at(path)) return json(*text);
  if (auto n = doc.integer_at(path)) return json(*n);
  return std::nullopt;
}

ModelSettingsNow model_settings_now(const TomlDocument& doc) {
  return {keepable(doc, kModelPath), keepable(doc, kProviderPath), keepable(doc, kCompactLimitPath),
          doc.kind(kCompactLimitPath) == TomlKind::absent};
}

// Which of them hold the product's values: the provider ours; the model the
// record says the apply wrote (any model beside our provider, for a record
// from before such records were kept); the limit gone, as an apply leaves it.
std::vector<FoundValue> found_settings(const ModelSettingsNow& now, const std::optional<CatalogOwnership>& record) {
  bool provider_ours = now.provider == json(std::string(kCodexProviderId));
  bool model_ours = record && record->user_settings && record->applied_model ? now.model == json(*record->applied_model)
                                                                             : provider_ours;
  return {{"model", now.model, model_ours},
          {"model_provider", now.provider, provider_ours},
          {"model_auto_compact_token_limit", now.limit, now.limit_absent}};
}

// Puts the user's value back at the path, or removes the product's.
Result<void> put_back_setting(TomlDocument& doc, const TomlPath& path, const std::optional<json>& value) {
  if (value && value->is_string()) return doc.set_string(path, value->get<std::string>());
  if (value && value->is_number_integer()) return doc.set_integer(path, value->get<int64_t>());
  return doc.remove(path);
}

Result<std::optional<CatalogOwnership>> parse_catalog_ownership(std::string_view text) {
  auto invalid = [] { return err(std::string(kOwnershipInvalid)); };
  auto value = read_json(text, {.syntax = JsonSyntax::strict, .refuse_repeated_keys = true});
  if (!value || !value->is_object()) return invalid();
  for (const auto& [key, field] : value->items())
    if (key != "version" && key != "managedPath" && key != "previousCatalog" && key != "userSettings" &&
        key != "appliedModel" && key != "writtenConfig")
      return invalid();

  auto version = value->find("version");
  auto managed = value->find("managedPath");
  if (version == value->end() || !version->is_number_unsigned() ||
      version->get<uint64_t>() > std::numeric_limits<uint32_t>::max())
    return invalid();
  if (managed == value->end() || !managed->is_string()) return invalid();

  CatalogOwnership record;
  record.version = static_cast<uint32_t>(version->get<uint64_t>());
  record.managed_path = managed->get<std::string>();
  auto previous = value->find("previousCatalog");
  if (previous != value->end() && !previous->is_null()) {
    if (!previous->is_string()) return invalid();
    record.previous_catalog = previous->get<std::string>();
  }
  if (!read_user_values(value->value("userSettings", json()), record.user_settings)) return invalid();
  for (auto [key, field] :
       {std::pair{"appliedModel", &record.applied_model}, std::pair{"writtenConfig", &record.written_config}}) {
    auto it = value->find(key);
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) return invalid();
    *field = it->get<std::string>();
  }
  return std::optional<CatalogOwnership>(std::move(record));
}

// The catalog paths for the config, with the text form of the catalog path.
struct CatalogPlace {
  CodexCatalogPaths paths;
  std::string catalog_text;
  std::optional<std::string> setting;  // model_catalog_json now
};

Result<CatalogPlace> catalog_place(const fs::path& config_path, const TomlDocument& doc) {
  auto paths = codex_catalog_paths(config_path);
  if (!paths) return std::move(paths).take_error();
  std::string catalog_text = path_to_utf8(paths->catalog);
  if (!is_valid_utf8(catalog_text)) return err(std::string(kCatalogPathNotUtf8));
  auto setting = read_model_catalog_json(doc);
  if (!setting) return std::move(setting).take_error();
  return CatalogPlace{*paths, std::move(catalog_text), std::move(setting).value()};
}

// {"version", "managedPath", "previousCatalog"} in that order, then the
// applied state's keys when there is one; two-space indentation, no final
// line break.
Result<std::string> catalog_ownership_text(const CatalogOwnership& record) {
  nlohmann::ordered_json value;
  value["version"] = record.version;
  value["managedPath"] = record.managed_path;
  value["previousCatalog"] = record.previous_catalog ? nlohmann::ordered_json(*record.previous_catalog)
                                                     : nlohmann::ordered_json(nullptr);
  if (record.user_settings) value["userSettings"] = user_values_json(record.user_settings);
  if (record.applied_model) value["appliedModel"] = *record.applied_model;
  if (record.written_config) value["writtenConfig"] = *record.written_config;
  auto text = write_json_declared(value);
  if (!text) return err(std::string(kCannotSerializeOwnership));
  return text;
}

}  // namespace

Result<fs::path> codex_config_path() {
  auto home = codex_home();
  if (!home) return err(std::string(kHomeNotFound));
  return *home / "config.toml";
}

Result<CodexCatalogPaths> codex_catalog_paths(const fs::path& config_path) {
  if (!config_path.has_parent_path()) return err(std::string(kMissingCodexConfigDir));
  fs::path dir = config_path.parent_path() / "model-catalogs";
  return CodexCatalogPaths{dir / "tessary-models.json", dir / "tessary-models-state.json"};
}

Result<std::optional<std::string>> read_model_catalog_json(const TomlDocument& doc) {
  TomlKind kind = doc.kind(kCatalogSettingPath);
  if (kind == TomlKind::absent) return std::optional<std::string>();
  if (kind != TomlKind::string) return err(std::string(kCatalogSettingNotString));
  return doc.string_at(kCatalogSettingPath);
}

namespace {

// The record as read, checked as read_catalog_ownership says.
Result<std::optional<CatalogOwnership>> owned_record(const Result<std::optional<std::string>>& read,
                                                     const std::string& expected_catalog) {
  if (!read) {
    auto failed = read;
    return std::move(failed).take_error();
  }
  if (!*read) return std::optional<CatalogOwnership>();
  auto record = parse_catalog_ownership(**read);
  if (!record) return record;
  const CatalogOwnership& r = **record;
  if (r.version != 1 || r.managed_path != expected_catalog || r.previous_catalog == expected_catalog)
    return err(std::string(kOwnershipMismatch));
  return record;
}

}  // namespace

Result<std::optional<CatalogOwnership>> read_catalog_ownership(const fs::path& record_path,
                                                               const std::string& expected_catalog, FileSystem& fsys) {
  return owned_record(read_existing_config_text(record_path, fsys), expected_catalog);
}

std::optional<json> list_codex_builtin_models(const std::string& cli_path) {
  ProcessCommand command = build_cli_command(cli_path, {"debug", "models", "--bundled"});
  command.no_window = true;
  auto run = run_captured(std::move(command), kCodexListingSeconds, kCodexListingMaxBytes + 1);
  if (!run || run->status != CapturedRun::Status::Finished || run->exit_code != 0) return std::nullopt;
  if (run->output.size() > kCodexListingMaxBytes) return std::nullopt;
  auto value = read_json(run->output);
  if (!value || !value->is_object()) return std::nullopt;
  auto models = value->find("models");
  if (models == value->end() || !models->is_array()) return std::nullopt;
  return std::move(value).value();
}

std::optional<json> list_codex_builtin_models() {
  auto cli = resolve_cli_path(kCodexFacts);
  if (!cli) return std::nullopt;
  return list_codex_builtin_models(*cli);
}

namespace {

std::vector<std::string> ours_of(const std::optional<std::string>& written) {
  if (!written) return {};
  return {*written};
}

// The record's read: nothing to read without the config's folder, which
// the plan then reports.
Result<std::optional<std::string>> read_ownership_text(const fs::path& config_path, FileSystem& fsys) {
  auto paths = codex_catalog_paths(config_path);
  if (!paths) return std::move(paths).take_error();
  return read_existing_config_text(paths->ownership, fsys);
}

}  // namespace

namespace {

Result<CodexConfigPlan> plan_apply(const fs::path& config_path, const CodexConfigRead& read,
                                   const CodexConfigInput& input) {
  auto doc = parse_codex_config(std::string(read.config));
  if (!doc) return std::move(doc).take_error();
  ModelSettingsNow before = model_settings_now(*doc);
  auto edited = point_at_gateway(*doc, input.v1_base, input.api_key, input.model, input.requires_openai_auth);
  if (!edited) return std::move(edited).take_error();

  auto place = catalog_place(config_path, *doc);
  if (!place) return std::move(place).take_error();

  CatalogOwnership record{1, place->catalog_text, place->setting};
  std::optional<CatalogOwnership> kept_record;
  if (place->setting == place->catalog_text) {
    auto kept = owned_record(read.record, place->catalog_text);
    if (!kept) return std::move(kept).take_error();
    if (!*kept) return err(std::string(kOwnershipMissingApply));
    record = **kept;
    kept_record = std::move(*kept);
  } else if (auto kept = owned_record(read.record, place->catalog_text); kept) {
    // Not in charge of the catalog setting now, but still the keeper of the
    // user's values of an earlier apply.
    kept_record = std::move(kept).value();
  }
  std::optional<UserValues> recorded = kept_record ? kept_record->user_settings : std::nullopt;
  record.user_settings = user_values_at_apply(found_settings(before, kept_record), recorded);
  record.applied_model = std::string(input.model);
  auto set = doc->set_string(kCatalogSettingPath, place->catalog_text);
  if (!set) return std::move(set).take_error();
  // The whole edit is read once, as Codex will read it, before anything is written.
  auto valid = doc->validate();
  if (!valid) return std::move(valid).take_error();
  record.written_config = content_hash(doc->text());
  auto record_text = catalog_ownership_text(record);
  if (!record_text) return std::move(record_text).take_error();
  return CodexConfigPlan{place->paths, place->catalog_text, std::move(record_text).value(), doc->text(),
                         ours_of(kept_record ? kept_record->written_config : std::nullopt)};
}

}  // namespace

Result<CodexConfigPlan> plan_codex_config(const fs::path& config_path, const CodexConfigRead& read,
                                          const CodexConfigInput& input) {
  return unless_unreadable(plan_apply(config_path, read, input), read.config);
}

Result<CodexApplyResult> write_codex_config(const std::string& v1_base, const std::string& api_key,
                                            const std::string& model, bool requires_openai_auth,
                                            const std::vector<std::string>& model_ids,
                                            const std::vector<ModelInfo>& infos, FileSystem& fsys) {
  auto config_path = codex_config_path();
  if (!config_path) return std::move(config_path).take_error();
  auto plan = [&](std::string_view text) {
    return plan_codex_config(*config_path, {text, read_ownership_text(*config_path, fsys)},
                             {v1_base, api_key, model, requires_openai_auth});
  };

  // Codex's own model listing keeps this thread waiting for a child process:
  // meanwhile a job of the blocking pool reads the files and plans the config
  // (a large one takes a while). The catalog's failure still comes first.
  std::string planned_from;
  auto planning = start_blocking<Result<CodexConfigPlan>>([&]() -> Result<CodexConfigPlan> {
    auto text = read_config_text(*config_path, fsys);
    if (!text) return std::move(text).take_error();
    planned_from = std::move(text).value();
    return plan(planned_from);
  });
  // The job uses this frame: it has ended before the frame does, also when a
  // fault leaves it early.
  struct Joined {
    std::future<Result<CodexConfigPlan>>& job;
    ~Joined() {
      if (job.valid()) job.wait();
    }
  } joined{planning};
  std::optional<json> builtin = list_codex_builtin_models();
  auto catalog = plan_codex_catalog(model, model_ids, builtin, infos);
  auto config = planning.get();
  if (!catalog) return std::move(catalog).take_error();
  if (!config) return std::move(config).take_error();

  // The listing may take seconds, and whatever changed the config meanwhile
  // (the user's editor, a running Codex) must not be written over: the plan
  // is made again on the text there now.
  // The writer checks again just before its rename, and the step starts
  // over from this read when it saw a change.
  bool first = true;
  auto written = retry_stale([&]() -> Result<std::vector<WrittenFile>> {
    auto now = read_config_stamp(*config_path, fsys);
    if (!now) return std::move(now).take_error();
    // After a stale failure the records may have changed too (a killed
    // write put back): the plan is made again from them.
    if (!std::exchange(first, false) || now->text != planned_from) {
      config = plan(now->text);
      if (!config) return std::move(config).take_error();
    }
    const CodexConfigPlan& p = *config;
    // The catalog is made as it is written: at a large gateway it is over
    // 100 MB.
    TransactionEntry catalog_entry{p.paths.catalog, {}};
    catalog_entry.make = [&](TextSink& out) { catalog->write(out); };
    return write_files_transaction({std::move(catalog_entry),
                                    {p.paths.ownership, *p.record},
                                    {*config_path, p.config, std::move(now).value(), p.ours}},
                                   fsys);
  });
  if (!written) return std::move(written).take_error();

  CodexApplyResult result;
  result.config = (*written)[2];
  result.catalog.path = config->catalog_path;
  result.catalog.backup = (*written)[0].backup;
  result.catalog.model_count = catalog->model_count();
  result.catalog.default_context_count = catalog->default_context_count();
  return result;
}

namespace {

Result<CodexConfigPlan> plan_removal(const fs::path& config_path, const CodexConfigRead& read) {
  auto doc = parse_codex_config(std::string(read.config));
  if (!doc) return std::move(doc).take_error();

  auto place = catalog_place(config_path, *doc);
  if (!place) return std::move(place).take_error();
  std::optional<CatalogOwnership> record;
  bool catalog_ours = place->setting == place->catalog_text;
  if (catalog_ours) {
    auto kept = owned_record(read.record, place->catalog_text);
    if (!kept) return std::move(kept).take_error();
    if (!*kept) return err(std::string(kOwnershipMissingRestore));
    record = std::move(*kept);
  } else if (auto kept = owned_record(read.record, place->catalog_text); kept) {
    record = std::move(kept).value();
  }

  // The user's own values go back over the product's; a value the user set
  // since the apply stays.
  std::optional<UserValues> recorded = record ? record->user_settings : std::nullopt;
  const TomlPath* paths[] = {&kModelPath, &kProviderPath, &kCompactLimitPath};
  auto found = found_settings(model_settings_now(*doc), record);
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].ours) continue;
    auto value = user_value(recorded, found[i].key);
    if (!value && !found[i].value) continue;  // nothing there, nothing to put back
    auto put = put_back_setting(*doc, *paths[i], value);
    if (!put) return std::move(put).take_error();
  }
  if (catalog_ours) {
    auto put_back = record->previous_catalog ? doc->set_string(kCatalogSettingPath, *record->previous_catalog)
                                             : doc->remove(kCatalogSettingPath);
    if (!put_back) return std::move(put_back).take_error();
  }
  auto valid = doc->validate();
  if (!valid) return std::move(valid).take_error();

  CodexConfigPlan plan{place->paths, place->catalog_text, std::nullopt, doc->text(), {}};
  if (!record) return plan;
  plan.ours = ours_of(record->written_config);
  record->user_settings.reset();
  record->applied_model.reset();
  record->written_config = content_hash(plan.config);
  auto record_text = catalog_ownership_text(*record);
  if (!record_text) return std::move(record_text).take_error();
  plan.record = std::move(record_text).value();
  return plan;
}

}  // namespace

Result<CodexConfigPlan> plan_codex_config_removal(const fs::path& config_path, const CodexConfigRead& read) {
  return unless_unreadable(plan_removal(config_path, read), read.config);
}

namespace {

Result<std::optional<WrittenFile>> remove_codex_config_once(FileSystem& fsys) {
  auto config_path = codex_config_path();
  if (!config_path) return std::move(config_path).take_error();
  auto existing = read_existing_config_stamp(*config_path, fsys);
  if (!existing) return std::move(existing).take_error();
  if (!*existing) return std::optional<WrittenFile>();
  FileStamp read = std::move(**existing);
  auto plan = plan_codex_config_removal(*config_path, {read.text, read_ownership_text(*config_path, fsys)});
  if (!plan) return std::move(plan).take_error();

  if (!plan->record) {
    auto written = write_with_backup(*config_path, plan->config, read, fsys);
    if (!written) return std::move(written).take_error();
    return std::optional<WrittenFile>(std::move(written).value());
  }
  auto written = write_files_transaction(
      {{plan->paths.ownership, std::move(*plan->record)},
       {*config_path, std::move(plan->config), std::move(read), std::move(plan->ours)}},
      fsys);
  if (!written) return std::move(written).take_error();
  return std::optional<WrittenFile>(written->back());
}

}  // namespace

Result<std::optional<WrittenFile>> remove_codex_config(FileSystem& fsys) {
  return retry_stale([&] { return remove_codex_config_once(fsys); });
}

}  // namespace tessary
