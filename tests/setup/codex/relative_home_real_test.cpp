// A relative CODEX_HOME, as Codex reads it: from its current folder. The
// catalog path written into config.toml is absolute, so Codex finds it
// whatever folder it starts in (a relative one is read against CODEX_HOME
// again, and then every Codex command fails to load its configuration).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "formats/toml_document.hpp"
#include "setup/codex/codex_config.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli_command.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;

TEST(RealCodexRelativeHome, TheCatalogPathIsAbsoluteAndCodexLoadsIt) {
  fs::path bin = testing::real_cli_bin();
  ASSERT_TRUE(fs::exists(bin / "codex")) << bin << ": run scripts/install-deps";
  testing::TempDir home, project;
  setenv("HOME", home.path().c_str(), 1);
  setenv("PATH", testing::real_cli_path().c_str(), 1);
  setenv("CODEX_HOME", "rel/codex", 1);
  fs::path before = fs::current_path();
  fs::current_path(project.path());

  ModelInfo gateway_only;
  gateway_only.id = "gateway-only";
  gateway_only.context_window = 100000;
  auto applied = write_codex_config("http://127.0.0.1:9/v1", "sk-test", "gateway-only", false, {"gateway-only"},
                                    {gateway_only});
  ASSERT_TRUE(applied.ok()) << applied.error();
  fs::path config = project.path() / "rel/codex/config.toml";
  EXPECT_EQ(applied->config.path, config.native());
  auto doc = TomlDocument::parse(testing::file_content(config).value_or(""));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->string_at({"model_catalog_json"}),
            (project.path() / "rel/codex/model-catalogs/tessary-models.json").native());

  auto run = run_captured(build_cli_command((bin / "codex").string(), {"debug", "models"}), 60, kCodexListingMaxBytes);
  fs::current_path(before);
  unsetenv("CODEX_HOME");
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exit_code, 0) << run->output;
  EXPECT_NE(run->output.find("\"gateway-only\""), std::string::npos);
}

// A relative HOME without CODEX_HOME: Codex takes ~/.codex from its current
// folder as well (measured: it names the absolute folder), so the catalog
// path must be absolute there too.
TEST(RealCodexRelativeHome, ARelativeHomeGivesAnAbsoluteCatalogPath) {
  fs::path bin = testing::real_cli_bin();
  testing::TempDir project;
  setenv("PATH", testing::real_cli_path().c_str(), 1);
  unsetenv("CODEX_HOME");
  setenv("HOME", "rel", 1);
  fs::path before = fs::current_path();
  fs::current_path(project.path());
  ModelInfo gateway_only;
  gateway_only.id = "gateway-only";
  auto applied = write_codex_config("http://127.0.0.1:9/v1", "sk-test", "gateway-only", false, {"gateway-only"},
                                    {gateway_only});
  auto run = run_captured(build_cli_command((bin / "codex").string(), {"debug", "models"}), 60, kCodexListingMaxBytes);
  fs::current_path(before);
  ASSERT_TRUE(applied.ok()) << applied.error();
  auto doc = TomlDocument::parse(testing::file_content(project.path() / "rel/.codex/config.toml").value_or(""));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->string_at({"model_catalog_json"}),
            (project.path() / "rel/.codex/model-catalogs/tessary-models.json").native());
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exit_code, 0) << run->output;
  EXPECT_NE(run->output.find("\"gateway-only\""), std::string::npos);
}

}  // namespace
}  // namespace tessary
