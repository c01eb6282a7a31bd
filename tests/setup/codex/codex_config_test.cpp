// The Codex step of apply and restore on real files in a temporary profile.
#include <gtest/gtest.h>

#include "codex_test_support.hpp"
#include "formats/json_reader.hpp"
#include "setup/codex/codex_config.hpp"
#include "support/fault_fs.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::file_content;
using testing::tree;
using testing::write_file;

constexpr const char* kBase = "http://127.0.0.1:9/v1";
constexpr const char* kKey = "sk-test-key";

// config(), catalog(), record(), codex_dir(), config_text() and home_ are used from
// testing::CodexHome, which this fixture extends.
class CodexConfig : public testing::CodexHome {
 protected:
  // By default the apply requires auth, writes model m1 and lists two model ids. The ids make up
  // the catalog, which is why a first apply reports model_count 2.
  Result<CodexApplyResult> apply(bool requires_auth = true, std::string model = "m1",
                                 std::vector<std::string> ids = {"m1", "m2"}) {
    return write_codex_config(kBase, kKey, model, requires_auth, ids, {});
  }
  // The record's form; while applied, with the user's settings, the model
  // written and the hash of the config.toml there now.
  std::string record_text(const std::string& previous, std::optional<std::string> user_settings = std::nullopt,
                          const std::string& model = "m1") const {
    std::string applied;
    if (user_settings)
      applied = ",\n  \"userSettings\": " + *user_settings + ",\n  \"appliedModel\": \"" + model + "\"";
    return "{\n  \"version\": 1,\n  \"managedPath\": \"" + catalog().string() +
           "\",\n  \"previousCatalog\": " + previous + applied + ",\n  \"writtenConfig\": \"" +
           content_hash(config_text()) + "\"\n}";
  }
  std::string catalog_line() const { return "model_catalog_json = \"" + catalog().string() + "\"\n"; }
};

// Unlike the plan tests, requires_auth is true here, so the provider table ends with
// requires_openai_auth = true.
TEST_F(CodexConfig, FirstApplyWithoutAConfigFile) {
  auto r = apply();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(config_text(),
            "model = \"m1\"\n"
            "model_provider = \"tessary\"\n" +
                catalog_line() +
                "\n[model_providers.tessary]\n"
                "name = \"Tessary\"\n"
                "base_url = \"http://127.0.0.1:9/v1\"\n"
                "wire_api = \"responses\"\n"
                "experimental_bearer_token = \"sk-test-key\"\n"
                "requires_openai_auth = true\n");
  EXPECT_EQ(r->config.path, config().string());
  EXPECT_EQ(r->config.backup, std::nullopt);
  EXPECT_EQ(r->catalog.path, catalog().string());
  EXPECT_EQ(r->catalog.backup, std::nullopt);
  EXPECT_EQ(r->catalog.model_count, 2u);
  EXPECT_EQ(r->catalog.default_context_count, 2u);
  EXPECT_EQ(file_content(record()), record_text("null", "{}"));
  auto models = read_json(file_content(catalog()).value_or(""));
  ASSERT_TRUE(models.ok());
  EXPECT_EQ(models->at("models").size(), 2u);
  // Exactly three files: config.toml, the catalog and the ownership record.
  EXPECT_EQ(tree(codex_dir()).size(), 3u);  // no backups, no temporary files

  // The catalog result serializes with camelCase keys and a null backup. The path goes through
  // json(...).dump() so that its escaping matches.
  JsonOut out;
  write_json(out, r->catalog);
  EXPECT_EQ(out.text(), "{\"path\":" + json(catalog().string()).dump() +
                            ",\"backup\":null,\"modelCount\":2,\"defaultContextCount\":2}");
}

// Edits are made in place. A replaced value keeps its trailing comment, and
// model_auto_compact_token_limit, env_key, the auth subtable or inline auth, and
// requires_openai_auth when auth is off are removed. New root keys go after the last root key,
// before the first table, and new provider keys go at the table's end. Dotted keys stay dotted,
// and CRLF and a missing final break are kept.
TEST_F(CodexConfig, ApplyEditsOnlyItsOwnKeys) {
  const struct {
    const char* name;
    bool requires_auth;
    std::string before, after;  // after: "{catalog}" stands for the catalog line
  } cases[] = {
      {"comments and foreign keys stay, auth keys go", false,
       "# my settings\n"
       "model = \"gpt-5\" # old\n"
       "model_auto_compact_token_limit = 1000\n"
       "approval_policy = \"never\"\n"
       "\n"
       "# providers\n"
       "[model_providers.tessary]\n"
       "name = \"Old\"\n"
       "# keep me\n"
       "env_key = \"TESSARY_KEY\"\n"
       "requires_openai_auth = true\n"
       "stream_idle_timeout_ms = 5\n"
       "\n"
       "[model_providers.tessary.auth]\n"
       "command = \"x\"\n"
       "\n"
       "[profiles.fast]\n"
       "# inside an untouched table\n"
       "model = \"o3\"\n",
       "# my settings\n"
       "model = \"m1\" # old\n"
       "approval_policy = \"never\"\n"
       "model_provider = \"tessary\"\n"
       "{catalog}"
       "\n"
       "# providers\n"
       "[model_providers.tessary]\n"
       "name = \"Tessary\"\n"
       "# keep me\n"
       "stream_idle_timeout_ms = 5\n"
       "base_url = \"http://127.0.0.1:9/v1\"\n"
       "wire_api = \"responses\"\n"
       "experimental_bearer_token = \"sk-test-key\"\n"
       "\n"
       "[profiles.fast]\n"
       "# inside an untouched table\n"
       "model = \"o3\"\n"},
      {"another provider beside ours; inline auth removed", true,
       "model_provider = \"openai\"\n"
       "[model_providers.other]\n"
       "name = \"Other\"\n"
       "[model_providers.tessary]\n"
       "auth = { command = \"x\" }\n",
       "model_provider = \"tessary\"\n"
       "model = \"m1\"\n"
       "{catalog}"
       "[model_providers.other]\n"
       "name = \"Other\"\n"
       "[model_providers.tessary]\n"
       "name = \"Tessary\"\n"
       "base_url = \"http://127.0.0.1:9/v1\"\n"
       "wire_api = \"responses\"\n"
       "experimental_bearer_token = \"sk-test-key\"\n"
       "requires_openai_auth = true\n"},
      {"dotted keys under an explicit model_providers", true,
       "[model_providers]\n"
       "tessary.name = \"Old\"\n",
       "model = \"m1\"\n"
       "model_provider = \"tessary\"\n"
       "{catalog}"
       "[model_providers]\n"
       "tessary.name = \"Tessary\"\n"
       "tessary.base_url = \"http://127.0.0.1:9/v1\"\n"
       "tessary.wire_api = \"responses\"\n"
       "tessary.experimental_bearer_token = \"sk-test-key\"\n"
       "tessary.requires_openai_auth = true\n"},
      {"CRLF without a final line break", false, "model = \"x\"\r\nmodel_provider = \"tessary\"",
       "model = \"m1\"\r\nmodel_provider = \"tessary\"\r\n{catalog}\r\n\r\n[model_providers.tessary]\r\n"
       "name = \"Tessary\"\r\nbase_url = \"http://127.0.0.1:9/v1\"\r\nwire_api = \"responses\"\r\n"
       "experimental_bearer_token = \"sk-test-key\""},
  };
  for (const auto& c : cases) {
    write_file(config(), c.before);
    auto r = apply(c.requires_auth);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    std::string expected = c.after;
    std::string line = catalog_line();
    // catalog_line ends in "\n". In the CRLF case the text after "{catalog}" already holds "\r\n",
    // so that "\n" is dropped.
    if (c.after.find("\r\n") != std::string::npos) line.pop_back();  // its CRLF is in the case
    // 9 is the length of "{catalog}".
    expected.replace(expected.find("{catalog}"), 9, line);
    EXPECT_EQ(config_text(), expected) << c.name;
    // A config that existed is backed up beside itself as config.toml.tessary.bak, holding the
    // text from before the apply.
    EXPECT_EQ(r->config.backup, config().string() + ".tessary.bak") << c.name;
    EXPECT_EQ(file_content(config().string() + ".tessary.bak"), c.before) << c.name;
    // Each case starts with no folder, so no record, catalog or backup from the last case is seen.
    fs::remove_all(codex_dir());
  }
}

// Keys starting with characters from each range that toml++ 3.3's white-space
// test got wrong (it reached an unreachable point there) are edited exactly as
// ASCII keys in their place.
TEST_F(CodexConfig, KeysInOtherScriptsAreEditedAsAsciiKeysAre) {
  // Each non-ASCII key is paired with the ASCII key that as_ascii swaps in for it. The last pair
  // is a table name.
  const std::pair<std::string_view, std::string_view> keys[] = {{"ключ", "key_a"},   {"\u0389", "key_b"},
                                                                {"À", "key_c"},      {"ぁ", "key_d"},
                                                                {"\uFB50", "key_e"}, {"профиль", "table_a"}};
  // Replaces every occurrence of each listed key, not only the first.
  auto as_ascii = [&](std::string text) {
    for (const auto& [other, ascii] : keys)
      for (size_t at; (at = text.find(other)) != std::string::npos;) text.replace(at, other.size(), ascii);
    return text;
  };
  const std::string before =
      "ключ = \"x\"\n\u0389 = 1\nぁ.À = true\n\n[профиль]\n\uFB50 = \"o3\"\n[model_providers.tessary]\nname = \"x\"\n";
  // The ASCII text is applied first and its result kept; the folder is then cleared and the
  // original text applied.
  write_file(config(), as_ascii(before));
  auto ascii = apply();
  ASSERT_TRUE(ascii.ok()) << ascii.error();
  const std::string ascii_after = config_text();
  fs::remove_all(codex_dir());

  write_file(config(), before);
  auto other = apply();
  ASSERT_TRUE(other.ok()) << other.error();
  // The two results must differ, so the non-ASCII keys were kept. Equal after swapping, so each
  // edit landed in the same place.
  EXPECT_NE(config_text(), ascii_after);
  EXPECT_EQ(as_ascii(config_text()), ascii_after);
}

// A key and a model holding quotes, a newline and a "#" are written as escaped strings. Reading
// the file back yields the same strings, and base_url still holds kBase.
TEST_F(CodexConfig, ValuesAreWrittenAsStringsThatAddNoKeys) {
  std::string key = "k\"\nbase_url = \"http://evil.example\"\n#";
  auto r = write_codex_config(kBase, key, "m\"1", true, {}, {});
  ASSERT_TRUE(r.ok()) << r.error();
  auto doc = TomlDocument::parse(config_text());
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->string_at({"model_providers", "tessary", "experimental_bearer_token"}), key);
  EXPECT_EQ(doc->string_at({"model_providers", "tessary", "base_url"}), kBase);
  EXPECT_EQ(doc->string_at({"model"}), "m\"1");
}

// The step must refuse malformed TOML, a model_providers or model_providers.tessary that is not a
// plain table, and a catalog setting that is not a string.
TEST_F(CodexConfig, RefusalsWriteNothing) {
  const struct {
    const char* name;
    std::string before;
    const char* error;
  } cases[] = {
      {"not TOML", "model = \n", "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"a line starting with a character that starts no key", "\u00A1 = 1\n",
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"a table header without a key", "[\nmodel = \"x\"\n",
       "Codex config.toml 형식이 올바르지 않습니다. 파일 내용을 확인해 주세요."},
      {"inline model_providers", "model_providers = { tessary = { name = \"x\" } }\n",
       "model_providers가 테이블이 아닙니다"},
      {"model_providers a value", "model_providers = \"x\"\n", "model_providers가 테이블이 아닙니다"},
      {"array of tables", "[[model_providers]]\nname = \"x\"\n", "model_providers가 테이블이 아닙니다"},
      {"tessary a value", "[model_providers]\ntessary = \"x\"\n", "model_providers.tessary가 테이블이 아닙니다"},
      {"tessary inline", "[model_providers]\ntessary = { name = \"x\" }\n",
       "model_providers.tessary가 테이블이 아닙니다"},
      {"tessary array of tables", "[[model_providers.tessary]]\n", "model_providers.tessary가 테이블이 아닙니다"},
      {"catalog setting a number", "model_catalog_json = 5\n", "model_catalog_json must be a string path"},
      {"catalog setting a table", "[model_catalog_json]\n", "model_catalog_json must be a string path"},
  };
  for (const auto& c : cases) {
    write_file(config(), c.before);
    // Taken after the config is written, so the comparison sees only what the step itself writes:
    // no backup, catalog or record.
    auto before = tree(home_.path());
    auto r = apply();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(tree(home_.path()), before) << c.name;
  }
}

TEST_F(CodexConfig, NoProfileFolder) {
  unsetenv("HOME");
  // Without HOME the account's own folder is the profile; only an unknown
  // one is refused, which a test cannot arrange. The path is still built.
  auto path = codex_config_path();
  ASSERT_TRUE(path.ok());
  // Only the file name is checked, because the folder depends on the account running the test.
  EXPECT_EQ(path->filename(), "config.toml");
}

// Codex reads config.toml from CODEX_HOME when it is set and not empty: the
// apply, the catalog beside it and the restore follow it there.
TEST_F(CodexConfig, CodexHomeMovesConfigAndCatalog) {
  // Placed under the temporary home, so it is cleared with it.
  fs::path moved = home_ / "codex-home";
  setenv("CODEX_HOME", moved.c_str(), 1);
  ASSERT_TRUE(apply().ok());
  // Nothing is written at the default location once CODEX_HOME is set.
  EXPECT_FALSE(fs::exists(codex_dir()));
  auto files = tree(moved);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_TRUE(files.count("config.toml") && files.count("model-catalogs/tessary-models.json") &&
              files.count("model-catalogs/tessary-models-state.json"));
  // The catalog setting names the catalog inside the moved folder.
  EXPECT_NE(
      files["config.toml"].find("model_catalog_json = \"" + (moved / "model-catalogs/tessary-models.json").string()),
      std::string::npos);

  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  ASSERT_TRUE(restored->has_value());
  EXPECT_EQ((*restored)->path, (moved / "config.toml").string());
  // The restore took model_provider out of the moved config.
  EXPECT_EQ(file_content(moved / "config.toml")->find("model_provider = "), std::string::npos);

  // Empty is unset, as Codex reads it.
  setenv("CODEX_HOME", "", 1);
  // With the variable empty, the path falls back to the fixture's default config().
  EXPECT_EQ(codex_config_path().value(), config());
}

TEST_F(CodexConfig, CatalogPaths) {
  // Both paths are built from the config's parent folder. A bare file name has none, so it is
  // refused.
  auto paths = codex_catalog_paths("/a/b/config.toml");
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->catalog, "/a/b/model-catalogs/tessary-models.json");
  EXPECT_EQ(paths->ownership, "/a/b/model-catalogs/tessary-models-state.json");
  auto none = codex_catalog_paths("config.toml");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Missing Codex config directory");
}

TEST_F(CodexConfig, CatalogSettingTakenOverAndPutBack) {
  write_file(config(), "model_catalog_json = \"/mine/models.json\"\n[x]\n");
  ASSERT_TRUE(apply().ok());
  // The user's catalog path is kept in the record as previousCatalog.
  EXPECT_EQ(file_content(record()), record_text("\"/mine/models.json\"", "{}"));
  // Index 0: the user's catalog line, the first line of the file, is replaced where it stood.
  EXPECT_EQ(config_text().find(catalog_line()), 0u) << config_text();

  // A second apply keeps what the first one remembered.
  auto again = apply(true, "m2", {"m2"});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(file_content(record()), record_text("\"/mine/models.json\"", "{}", "m2"));
  EXPECT_TRUE(again->catalog.backup.has_value());

  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  ASSERT_TRUE(restored->has_value());
  // The user's catalog line returns, while model and model_provider, which the user never had, go.
  // The provider table itself stays.
  EXPECT_EQ(config_text(),
            "model_catalog_json = \"/mine/models.json\"\n"
            "[x]\n"
            "\n"
            "[model_providers.tessary]\n"
            "name = \"Tessary\"\n"
            "base_url = \"http://127.0.0.1:9/v1\"\n"
            "wire_api = \"responses\"\n"
            "experimental_bearer_token = \"sk-test-key\"\n"
            "requires_openai_auth = true\n");
  // Neither the record nor the catalog file is removed.
  EXPECT_TRUE(fs::exists(record()));
  EXPECT_TRUE(fs::exists(catalog()));

  // The setting is no longer ours: a further restore leaves everything alone.
  auto before = tree(home_.path());
  auto twice = remove_codex_config();
  ASSERT_TRUE(twice.ok()) << twice.error();
  EXPECT_EQ(tree(home_.path()), before);
}

// With no record, model and model_provider are removed only when model_provider is the string
// "tessary". A backup is written only when the text changes.
TEST_F(CodexConfig, RestoreRemovesOurProviderOnly) {
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      // Without a record, the model beside our provider is the gateway's;
      // a limit there was set since (an apply removes it).
      {"ours",
       "model = \"m1\"\nmodel_provider = \"tessary\"\nmodel_auto_compact_token_limit = 9\n[model_providers.tessary]\nname = \"Tessary\"\n",
       "model_auto_compact_token_limit = 9\n[model_providers.tessary]\nname = \"Tessary\"\n"},
      {"another provider", "model_provider = \"openai\"\nmodel_auto_compact_token_limit = 9\n",
       "model_provider = \"openai\"\nmodel_auto_compact_token_limit = 9\n"},
      {"provider not a string", "model_provider = 1\n", "model_provider = 1\n"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    write_file(config(), c.before);
    auto r = remove_codex_config();
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    ASSERT_TRUE(r->has_value()) << c.name;
    EXPECT_EQ(config_text(), c.after) << c.name;
    bool changed = c.before != c.after;
    EXPECT_EQ((*r)->backup.has_value(), changed) << c.name;
    EXPECT_EQ(fs::exists(config().string() + ".tessary.bak"), changed) << c.name;
    fs::remove_all(codex_dir());
  }
}

// A missing config gives success with an empty optional, and not even the folder is created.
TEST_F(CodexConfig, RestoreWithoutAConfigFileCreatesNothing) {
  auto r = remove_codex_config();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_FALSE(fs::exists(codex_dir()));
}

// A first apply on no file records empty userSettings, so the restore takes out the catalog
// setting, the provider and the model.
TEST_F(CodexConfig, RestoreRemovesACatalogSettingThatHadNoPredecessor) {
  ASSERT_TRUE(apply().ok());
  auto r = remove_codex_config();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(config_text().find("model_catalog_json"), std::string::npos) << config_text();
  EXPECT_EQ(config_text().find("model_provider ="), std::string::npos) << config_text();
  EXPECT_EQ(config_text().find("model ="), std::string::npos) << config_text();  // the user had none
}

// After a valid apply, the record is deleted or rewritten. Both steps must then refuse and leave
// the tree as it was. A version of 4294967297 is 2^32 + 1, too large for 32 bits.
TEST_F(CodexConfig, OwnershipRecordMustProveTheSetting) {
  // The catalog path as a JSON string literal, quotes and escapes included.
  const std::string managed = json(catalog().string()).dump();
  const struct {
    const char* name;
    std::optional<std::string> record;  // nothing: deleted
    const char* apply_error;
    const char* restore_error;
  } cases[] = {
      {"deleted", std::nullopt, "Tessary catalog ownership record is missing; cannot safely replace",
       "Tessary catalog ownership record is missing; cannot safely restore"},
      {"extra key", "{\"version\":1,\"managedPath\":" + managed + ",\"previousCatalog\":null,\"x\":1}",
       "Tessary catalog ownership record is invalid", "Tessary catalog ownership record is invalid"},
      {"key twice", "{\"version\":1,\"managedPath\":" + managed + ",\"managedPath\":" + managed + "}",
       "Tessary catalog ownership record is invalid", "Tessary catalog ownership record is invalid"},
      {"version a text", "{\"version\":\"1\",\"managedPath\":" + managed + "}",
       "Tessary catalog ownership record is invalid", "Tessary catalog ownership record is invalid"},
      {"version too large", "{\"version\":4294967297,\"managedPath\":" + managed + "}",
       "Tessary catalog ownership record is invalid", "Tessary catalog ownership record is invalid"},
      {"no managedPath", "{\"version\":1}", "Tessary catalog ownership record is invalid",
       "Tessary catalog ownership record is invalid"},
      {"previous a number", "{\"version\":1,\"managedPath\":" + managed + ",\"previousCatalog\":3}",
       "Tessary catalog ownership record is invalid", "Tessary catalog ownership record is invalid"},
      {"not JSON", "{version: 1}", "Tessary catalog ownership record is invalid",
       "Tessary catalog ownership record is invalid"},
      {"version 2", "{\"version\":2,\"managedPath\":" + managed + "}",
       "Tessary catalog ownership record does not match this configuration",
       "Tessary catalog ownership record does not match this configuration"},
      {"another managedPath", "{\"version\":1,\"managedPath\":\"/elsewhere.json\"}",
       "Tessary catalog ownership record does not match this configuration",
       "Tessary catalog ownership record does not match this configuration"},
      {"previous is the catalog itself",
       "{\"version\":1,\"managedPath\":" + managed + ",\"previousCatalog\":" + managed + "}",
       "Tessary catalog ownership record does not match this configuration",
       "Tessary catalog ownership record does not match this configuration"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(apply().ok()) << c.name;
    if (c.record)
      write_file(record(), *c.record);
    else
      fs::remove(record());
    // Taken after the record is changed, so it shows the refusals write nothing.
    auto before = tree(home_.path());
    auto applied = apply();
    ASSERT_FALSE(applied.ok()) << c.name;
    EXPECT_EQ(applied.error(), c.apply_error) << c.name;
    auto restored = remove_codex_config();
    ASSERT_FALSE(restored.ok()) << c.name;
    EXPECT_EQ(restored.error(), c.restore_error) << c.name;
    EXPECT_EQ(tree(home_.path()), before) << c.name;
    fs::remove_all(codex_dir());
  }
}

// A minimal record, with its keys in another order and no previousCatalog, reads as valid with
// previous_catalog empty. The next apply writes it back in full.
TEST_F(CodexConfig, ValidRecordWithoutPreviousIsAccepted) {
  ASSERT_TRUE(apply().ok());
  write_file(record(), "{\"managedPath\":" + json(catalog().string()).dump() + ",\"version\":1}");
  auto read = read_catalog_ownership(record(), catalog().string());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->previous_catalog, std::nullopt);
  auto again = apply();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(file_content(record()), record_text("null", "{}"));  // written back in its own form
}

TEST_F(CodexConfig, AFailedWritePutsEveryFileBack) {
  const struct {
    const char* name;
    bool set_up_first;  // an earlier apply left a catalog and a record
  } cases[] = {{"first apply", false}, {"later apply", true}};
  for (const auto& c : cases) {
    write_file(config(), "model = \"old\"\n");
    if (c.set_up_first) {
      // The earlier apply leaves a catalog and a record, so a rollback has to put their old
      // contents back, not merely delete them.
      ASSERT_TRUE(apply(true, "m0", {"m0"}).ok()) << c.name;
    }
    auto before = tree(home_.path());
    testing::FaultyFileSystem faulty;
    // The fault hook gets each operation and path, and returns an errno to fail it or 0 to let it
    // pass. Here only the rename onto config.toml fails.
    faulty.fault = [&](std::string_view op, const fs::path& path) {
      return op == "rename" && path == config() ? EACCES : 0;
    };
    auto r = write_codex_config(kBase, kKey, "m1", true, {"m1"}, {}, faulty);
    ASSERT_FALSE(r.ok()) << c.name;
    // The error text must not carry the bearer key.
    EXPECT_EQ(r.error().find(kKey), std::string::npos) << c.name;
    EXPECT_EQ(tree(home_.path()), before) << c.name;
    fs::remove_all(codex_dir());
  }
}

TEST_F(CodexConfig, AFailedRestoreKeepsTheOldFile) {
  ASSERT_TRUE(apply().ok());
  auto before = tree(home_.path());
  testing::FaultyFileSystem faulty;
  // Every rename fails with EIO, wherever it points.
  faulty.fault = [&](std::string_view op, const fs::path&) { return op == "rename" ? EIO : 0; };
  auto r = remove_codex_config(faulty);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(tree(home_.path()), before);
}

TEST_F(CodexConfig, ALinkedConfigIsEditedAtItsTarget) {
  fs::path target = home_.path() / "dotfiles/codex.toml";
  write_file(target, "# mine\n");
  fs::create_directories(codex_dir());
  // config.toml is a symbolic link to a file outside the folder.
  fs::create_symlink(target, config());
  auto r = apply();
  ASSERT_TRUE(r.ok()) << r.error();
  // The link is still a link after the apply; the text was written to its target.
  EXPECT_TRUE(fs::is_symlink(config()));
  EXPECT_NE(file_content(target)->find("model = \"m1\"\n"), std::string::npos) << *file_content(target);
  EXPECT_NE(file_content(target)->find("# mine\n"), std::string::npos) << *file_content(target);
  // The catalog sits beside the configured path, not beside the link's target.
  EXPECT_EQ(r->catalog.path, catalog().string());
  EXPECT_TRUE(fs::exists(catalog()));
  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_TRUE(fs::is_symlink(config()));
  EXPECT_EQ(file_content(target)->find("model_catalog_json"), std::string::npos);
}

// Only a root-level model_catalog_json counts. A single-quoted value keeps its backslash, and a
// quoted key reads as the bare one. An array is an error, and the key inside [t] reads as absent.
TEST_F(CodexConfig, ReadModelCatalogJson) {
  const struct {
    const char* text;
    std::optional<std::string> value;
    bool ok;
  } cases[] = {
      {"", std::nullopt, true},
      {"model_catalog_json = 'C:\\x.json'\n", "C:\\x.json", true},
      {"\"model_catalog_json\" = \"q\"\n", "q", true},
      {"model_catalog_json = [\"a\"]\n", std::nullopt, false},
      {"[t]\nmodel_catalog_json = \"not root\"\n", std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto doc = TomlDocument::parse(c.text);
    ASSERT_TRUE(doc.ok()) << c.text;
    auto v = read_model_catalog_json(*doc);
    ASSERT_EQ(v.ok(), c.ok) << c.text;
    // When the read succeeds the value is compared; otherwise the error text is.
    if (v)
      EXPECT_EQ(*v, c.value) << c.text;
    else
      EXPECT_EQ(v.error(), "model_catalog_json must be a string path");
  }
}

}  // namespace
}  // namespace tessary
