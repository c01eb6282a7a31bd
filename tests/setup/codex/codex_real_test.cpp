// The Codex step against the pinned Codex CLI: its built-in model listing is
// read, and Codex itself accepts the config.toml and the catalog we write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "setup/codex/codex_config.hpp"
#include "formats/json_reader.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli_command.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class RealCodex : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::real_cli_bin();
    ASSERT_TRUE(fs::exists(bin_ / "codex")) << bin_ << ": run scripts/install-deps";
    setenv("HOME", home_.path().c_str(), 1);
    setenv("PATH", testing::real_cli_path().c_str(), 1);
  }

  // What `codex debug models` lists with the config.toml in HOME, as slugs.
  std::vector<std::string> listed_slugs() {
    auto run = run_captured(build_cli_command((bin_ / "codex").string(), {"debug", "models"}), 60,
                            kCodexListingMaxBytes);
    EXPECT_TRUE(run.ok());
    if (!run) return {};
    EXPECT_EQ(run->status, CapturedRun::Status::Finished);
    EXPECT_EQ(run->exit_code, 0) << "codex rejects what we wrote; run `codex debug models` with HOME="
                                 << home_.path();
    auto value = read_json(run->output);
    EXPECT_TRUE(value.ok()) << value.error();
    std::vector<std::string> slugs;
    if (value && value->contains("models"))
      for (const auto& m : value->at("models")) slugs.push_back(m.value("slug", ""));
    return slugs;
  }

  fs::path bin_;
  testing::TempDir home_;
};

TEST_F(RealCodex, AcceptsTheConfigAndCatalogWeWrite) {
  auto builtin = list_codex_builtin_models();
  ASSERT_TRUE(builtin.has_value());
  const json& models = builtin->at("models");
  ASSERT_FALSE(models.empty());
  std::string known = models.at(0).at("slug").get<std::string>();

  ModelInfo gateway_only{"gateway-only",
                         {{"context_window", 100000},
                          {"description", "From the gateway"},
                          {"input_modalities", {"text", "image"}},
                          {"supports_parallel_tool_calls", true}},
                         {{"none", false}},
                         false,
                         std::nullopt};
  auto applied = write_codex_config("http://127.0.0.1:9/v1", "sk-test", known, true, {known, "gateway-only"},
                                    {gateway_only});
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->catalog.model_count, 2u);
  EXPECT_EQ(applied->catalog.default_context_count, 0u);
  EXPECT_EQ(listed_slugs(), (std::vector<std::string>{known, "gateway-only"}));

  auto restored = remove_codex_config();
  ASSERT_TRUE(restored.ok()) << restored.error();
  auto after = listed_slugs();
  EXPECT_TRUE(std::find(after.begin(), after.end(), "gateway-only") == after.end());
}

}  // namespace
}  // namespace tessary
