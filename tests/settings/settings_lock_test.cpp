#include "settings/settings_lock.hpp"

#include "settings/app_settings.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/runtime.hpp"
#include "support/settings_home.hpp"

namespace tessary {
namespace {

using testing::SettingsFile;

// The lock file lies beside the settings file: in a home of the test's own.
class SettingsLock : public SettingsFile {};

TEST_F(SettingsLock, OrdinaryErrorsLeaveItUsable) {
  for (int i = 0; i < 3; ++i) {
    auto job = start_blocking<Result<int>>([]() -> Result<int> {
                 auto guard = lock_settings();
                 if (!guard) return err(guard.error());
                 return err("step failed");
               }).get();
    ASSERT_FALSE(job.ok());
    EXPECT_EQ(job.error(), "step failed");
  }
  auto guard = lock_settings();
  EXPECT_TRUE(guard.ok());
  EXPECT_TRUE(settings_lock_held());
}

// Another process of the user holds the lock (a second window, or
// tessary-invoke): this one waits for it, gives up with the lock's text
// after its wait, and takes it once the holder is gone, even killed.
TEST_F(SettingsFile, TheLockIsSharedWithOtherProcesses) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto guard = lock_settings();
    char c = guard ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  auto start = std::chrono::steady_clock::now();
  auto waited = lock_settings(std::chrono::milliseconds(300));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error(), "Settings lock unavailable");
  EXPECT_EQ(waited.kind<SettingsLockFailure>(), SettingsLockFailure::timed_out);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_FALSE(settings_lock_held()) << "held by another process, not by this one";
  auto mcp_save = lock_settings_for_save(std::chrono::milliseconds(50));
  EXPECT_FALSE(mcp_save.ok());

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  auto taken = lock_settings(std::chrono::seconds(5));
  EXPECT_TRUE(taken.ok());
  EXPECT_TRUE(settings_lock_held());
  struct stat st;
  ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::close(ready[0]);
  ::close(ready[1]);
}

// Each failure is the one text for the user, with its cause as the kind.
TEST_F(SettingsFile, AFailureTellsItsCauseByKind) {
  // A file where the lock's folder belongs.
  std::filesystem::create_directories(file().parent_path().parent_path());
  { std::ofstream(file().parent_path()) << "not a folder"; }
  auto blocked = lock_settings(std::chrono::milliseconds(50));
  EXPECT_EQ(blocked.ok() ? "taken" : blocked.error(), "Settings lock unavailable");
  EXPECT_EQ(blocked.kind<SettingsLockFailure>(), SettingsLockFailure::no_lock_file);
  EXPECT_FALSE(settings_lock_held());
  std::filesystem::remove(file().parent_path());

  auto held = lock_settings();
  ASSERT_TRUE(held.ok());
  auto waited = start_blocking<Result<int>>([]() -> Result<int> {
                  auto guard = lock_settings(std::chrono::milliseconds(50));
                  if (!guard) return std::move(guard).take_error();
                  return 1;
                }).get();
  EXPECT_EQ(waited.ok() ? "taken" : waited.error(), "Settings lock unavailable");
  EXPECT_EQ(waited.kind<SettingsLockFailure>(), SettingsLockFailure::timed_out) << "another task of this process";
}

// Saves of the settings from several processes at once (an apply in one
// window, an MCP registration in another): under the lock none is lost.
TEST_F(SettingsFile, SavesFromSeveralProcessesAreAllKept) {
  const int kProcesses = 8, kSaves = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    if (child == 0) {
      bool ok = true;
      for (int n = 0; n < kSaves; ++n) {
        auto guard = lock_settings_for_save();
        ok = ok && guard.ok() &&
             update_app_settings(
                 [&](AppSettings& s) { s.models["p" + std::to_string(p) + "-" + std::to_string(n)] = "m"; }, false)
                 .ok();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto loaded = load_app_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->models.size(), size_t(kProcesses * kSaves));
}

}  // namespace
}  // namespace tessary
