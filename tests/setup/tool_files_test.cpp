// Where apply and restore find each tool's file, and what they keep of its
// form: relative folder variables as each tool resolves them (from its
// current folder; measured with the real CLIs), and a byte-order mark.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "formats/json_reader.hpp"
#include "gateway/model_info.hpp"
#include "setup/apply.hpp"
#include "setup/restore.hpp"
#include "support/apply_env.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::file_content;
using testing::write_file;

struct Applier {
  ApplyUser user;
  testing::MemoryEnvironment env;
  testing::MemoryCredentials store;
  Applier() { user.fake_claude("2.1.300 (Claude Code)"); }
  Result<ApplyResult> apply(const std::string& tool) {
    ModelInfo alpha;
    alpha.id = "alpha";
    SetupInput input{tool, "http://127.0.0.1:9", "sk-gw", "alpha", {{"requiresOpenaiAuth", false}}, {"alpha"}};
    return apply_verified_setup(input, "en", {alpha}, env, store);
  }
  Result<ApplyResult> restore(const std::string& tool) { return restore_tool_setup(tool, true, env); }
};

// Run from a project folder; the file must land where the tool reads it.
TEST(ToolFiles, RelativeFolderVariablesAreResolvedFromTheCurrentFolder) {
  const struct {
    const char* tool;
    const char* variable;
    const char* value;
    const char* file;  // under the project folder
  } cases[] = {
      {"codex", "CODEX_HOME", "rel/codex", "rel/codex/config.toml"},
      {"codex", "CODEX_HOME", "./dot", "./dot/config.toml"},
      {"claude", "CLAUDE_CONFIG_DIR", "rel/claude", "rel/claude/settings.json"},
      {"claude", "CLAUDE_CONFIG_DIR", "../up/claude", "../up/claude/settings.json"},
      {"opencode", "OPENCODE_CONFIG_DIR", "rel/oc", "rel/oc/opencode.json"},
      {"opencode", "OPENCODE_CONFIG", "rel/mine.json", "rel/mine.json"},
  };
  for (const auto& c : cases) {
    Applier a;
    fs::path project = a.user.root() / "work/project";
    fs::create_directories(project);
    fs::path before = fs::current_path();
    fs::current_path(project);
    setenv(c.variable, c.value, 1);
    auto applied = a.apply(c.tool);
    auto restored = a.restore(c.tool);
    unsetenv(c.variable);
    fs::current_path(before);
    fs::path expected = project / c.file;
    ASSERT_TRUE(applied.ok()) << c.variable << "=" << c.value << ": " << applied.error();
    ASSERT_TRUE(applied->config.has_value());
    EXPECT_EQ(applied->config->path, expected.native()) << c.variable << "=" << c.value;
    EXPECT_TRUE(fs::exists(expected)) << c.variable << "=" << c.value;
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_EQ(restored->config->path, expected.native()) << c.variable << "=" << c.value;
    if (auto catalog = applied->parts.find("catalog"); catalog != applied->parts.end() && catalog->second != "null") {
      // The catalog's path, absolute, beside config.toml.
      const std::string path = (expected.parent_path() / "model-catalogs/tessary-models.json").string();
      EXPECT_EQ(catalog->second.find(R"({"path":")" + path + "\""), 0u) << catalog->second;
    }
  }
}

// Claude Code, OpenCode and Codex (config.toml) read a file that starts
// with a UTF-8 byte-order mark; apply and restore read it too and keep it.
TEST(ToolFiles, AByteOrderMarkIsReadAndKept) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* tool;
    fs::path (ApplyUser::*file)() const;
    const char* name;  // in the file's folder, when not the default one
    std::string text;
  } cases[] = {
      {"claude", &ApplyUser::claude_settings, nullptr, R"({"theme":"dark"})"},
      {"claude", &ApplyUser::claude_settings, nullptr, "\n  {\"theme\":\"dark\"}"},
      {"opencode", &ApplyUser::opencode_file, nullptr, R"({"theme":"dark"})"},
      {"opencode", &ApplyUser::opencode_file, "opencode.jsonc", "// mine\n{\"theme\":\"dark\",}"},
      {"codex", &ApplyUser::codex_config, nullptr, "theme = \"dark\"\n"},
  };
  for (const auto& c : cases) {
    Applier a;
    fs::path file = (a.user.*c.file)();
    if (c.name) file = file.parent_path() / c.name;
    write_file(file, bom + c.text);
    std::string name = std::string(c.tool) + " " + file.filename().native() + " " + c.text;
    auto applied = a.apply(c.tool);
    ASSERT_TRUE(applied.ok()) << name << ": " << applied.error();
    EXPECT_EQ(applied->config->path, file.native()) << name;
    std::string after_apply = file_content(file).value_or("");
    EXPECT_TRUE(after_apply.starts_with(bom)) << name;
    EXPECT_NE(after_apply.find("alpha"), std::string::npos) << name;
    auto restored = a.restore(c.tool);
    ASSERT_TRUE(restored.ok()) << name << ": " << restored.error();
    std::string after_restore = file_content(file).value_or("");
    EXPECT_TRUE(after_restore.starts_with(bom)) << name;
    EXPECT_NE(after_restore.find("dark"), std::string::npos) << name;
    if (std::string(c.tool) != "codex") {  // Codex keeps the provider's definition and the model
      auto value = read_json(after_restore, {.syntax = JsonSyntax::json5});
      ASSERT_TRUE(value.ok()) << name;
      EXPECT_EQ(value->value("theme", ""), "dark") << name;
      EXPECT_EQ(after_restore.find("alpha"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace tessary
