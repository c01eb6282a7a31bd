// The OpenCode step against the pinned OpenCode: the file we choose is the
// one OpenCode reads, and what we write and take off is what it resolves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "formats/json_reader.hpp"
#include "setup/opencode/opencode_config.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"
#include "support/model_gateway.hpp"
#include "support/model_kinds.hpp"
#include "support/real_cli.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli_command.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class RealOpenCode : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::real_cli_bin();
    ASSERT_TRUE(fs::exists(bin_ / "opencode")) << bin_ << ": run scripts/install-deps";
    setenv("HOME", home_.path().c_str(), 1);
    setenv("PATH", testing::real_cli_path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "OPENCODE_CONFIG",
                             "OPENCODE_CONFIG_DIR"})
      unsetenv(name);
  }
  void TearDown() override { unsetenv("OPENCODE_CONFIG_DIR"); }

  // What `opencode debug config` resolves from the files in HOME.
  json resolved() {
    auto run = run_captured(build_cli_command((bin_ / "opencode").string(), {"debug", "config"}), 60, 1 << 20);
    EXPECT_TRUE(run.ok());
    if (!run) return {};
    EXPECT_EQ(run->exit_code, 0) << "opencode rejects the file; HOME=" << home_.path();
    auto value = read_json(run->output);
    EXPECT_TRUE(value.ok()) << value.error();
    return value ? *value : json();
  }

  fs::path bin_;
  testing::TempDir home_;
};

TEST_F(RealOpenCode, ResolvesTheModelWeWriteAndForgetsItOnRestore) {
  // Both names in the global folder: OpenCode reads the .jsonc over the .json.
  fs::path global = home_ / ".config/opencode";
  testing::write_file(global / "opencode.json", R"({"model":"other/json"})");
  testing::write_file(global / "opencode.jsonc", "{\n  // mine\n  \"theme\": \"opencode\",\n}\n");
  auto applied = write_opencode_config("http://127.0.0.1:9/v1", "sk-test", "alpha");
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->path, (global / "opencode.jsonc").string());
  json config = resolved();
  EXPECT_EQ(config.value("model", ""), "tessary/alpha");
  EXPECT_EQ(config["provider"]["tessary"]["options"].value("baseURL", ""), "http://127.0.0.1:9/v1");

  ASSERT_TRUE(remove_opencode_config().ok());
  config = resolved();
  EXPECT_NE(config.value("model", ""), "tessary/alpha");
  EXPECT_FALSE(config.contains("provider") && config["provider"].contains("tessary"));
}

TEST_F(RealOpenCode, InAConfigDirWithBothNamesTheJsoncIsTheOneRead) {
  fs::path dir = home_ / "oc";
  testing::write_file(dir / "opencode.json", "{}");
  testing::write_file(dir / "opencode.jsonc", "{}");
  setenv("OPENCODE_CONFIG_DIR", dir.c_str(), 1);
  auto applied = write_opencode_config("http://127.0.0.1:9/v1", "sk-test", "alpha");
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->path, (dir / "opencode.jsonc").string());
  EXPECT_EQ(resolved().value("model", ""), "tessary/alpha");
}

// A user of a LiteLLM gateway, with their own keys in the shell: after the
// apply of each kind of model, every request of OpenCode (its title and its
// turn) carries our key and no other, names the model, asks for no more
// output than it gives and for reasoning only when it reasons. After the
// restore OpenCode no longer reaches the gateway.
TEST_F(RealOpenCode, EachKindOfModelTakesItsTurn) {
  testing::process_keyring();
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  testing::expect_every_kind_accepted("opencode", "opencode run hi");
}

// A relative HOME or XDG_CONFIG_HOME: OpenCode takes each from its current
// folder (measured: `debug paths` shows them relative), and so does the
// apply, which writes the file OpenCode reads there.
TEST_F(RealOpenCode, RelativeHomeAndConfigHomeAreTakenFromTheCurrentFolder) {
  const struct {
    const char* home;
    const char* xdg;  // null: unset
    const char* file;
  } cases[] = {{"h", nullptr, "h/.config/opencode/opencode.json"}, {"h", "x", "x/opencode/opencode.json"}};
  fs::path before = fs::current_path();
  for (const auto& c : cases) {
    testing::TempDir project;
    fs::current_path(project.path());
    setenv("HOME", c.home, 1);
    if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
    auto applied = write_opencode_config("http://127.0.0.1:9/v1", "sk-test", "alpha");
    std::string model = resolved().value("model", "");
    unsetenv("XDG_CONFIG_HOME");
    fs::current_path(before);
    ASSERT_TRUE(applied.ok()) << c.file << ": " << applied.error();
    EXPECT_EQ(applied->path, (project.path() / c.file).string());
    EXPECT_EQ(model, "tessary/alpha") << c.file;
  }
}

}  // namespace
}  // namespace tessary
