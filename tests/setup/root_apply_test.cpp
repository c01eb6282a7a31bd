// An apply run as root on another user's profile (sudo -E): every file and
// folder it replaces or makes stays that user's, so the user's tools and the
// user's own runs of the app can still use them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gateway/model_info.hpp"
#include "setup/apply.hpp"
#include "setup/restore.hpp"
#include "support/apply_env.hpp"
#include "support/child.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::kNobody;
using testing::write_file;

Result<ApplyResult> apply(const char* tool) {
  testing::MemoryEnvironment env;
  env.present = false;
  testing::MemoryCredentials store;
  ModelInfo alpha;
  alpha.id = "alpha";
  SetupInput input{tool, "http://127.0.0.1:9", "sk-new", "alpha", false, {"alpha"}};
  return apply_verified_setup(input, "en", {alpha}, env, store);
}

// Every path under the profile and the settings folder that is not the
// user's, with its owner.
std::string not_the_users(const ApplyUser& user) {
  std::string out;
  for (const char* top : {"home", "config"})
    for (const auto& entry : fs::recursive_directory_iterator(user.root() / top)) {
      struct stat st;
      if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != kNobody || st.st_gid != kNobody)
        out += entry.path().lexically_relative(user.root()).string() + " ";
    }
  return out;
}

TEST(RootApply, TheUsersFilesStayTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ApplyUser user;
  user.fake_claude("2.1.300 (Claude Code)");
  write_file(user.codex_config(), "model = \"o3\"\n");
  write_file(user.claude_settings(), R"({"theme":"dark"})");
  write_file(user.opencode_file(), R"({"theme":"tokyo"})");
  ::chown(user.root().c_str(), kNobody, kNobody);
  for (const auto& entry : fs::recursive_directory_iterator(user.root()))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);

  for (const char* tool : {"codex", "claude", "opencode"}) {
    auto applied = apply(tool);
    ASSERT_TRUE(applied) << tool << ": " << applied.error();
  }
  ASSERT_TRUE(fs::exists(user.codex_config().parent_path() / "model-catalogs/tessary-models.json"));
  ASSERT_TRUE(fs::exists(user.root() / "config/tessary-tool/settings.lock"));
  EXPECT_EQ(not_the_users(user), "");

  // A folder of root's that root names stays root's, with what is made in it.
  fs::create_directories(user.root() / "system");
  setenv("OPENCODE_CONFIG_DIR", (user.root() / "system").c_str(), 1);
  auto in_system = apply("opencode");
  unsetenv("OPENCODE_CONFIG_DIR");
  ASSERT_TRUE(in_system) << in_system.error();
  struct stat st;
  ASSERT_EQ(::stat((user.root() / "system/opencode.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);

  // The user's own runs: the lock file opens, the files read and are
  // replaced again.
  std::string as_user = testing::run_in_child(testing::drop_privileges, [&]() -> std::string {
    std::string out;
    if (!testing::file_content(user.codex_config())) out += "config.toml unreadable; ";
    for (const char* tool : {"codex", "claude", "opencode"}) {
      auto restored = restore_setup(tool, "en");
      if (!restored || restored->notes.size() != 1) out += std::string(tool) + " restore: " + restored.error() + "; ";
    }
    auto again = apply("opencode");
    if (!again || again->notes.size() != 1) out += "apply: " + again.error() + "; ";
    return out;
  });
  EXPECT_EQ(as_user, "");
}

}  // namespace
}  // namespace tessary
