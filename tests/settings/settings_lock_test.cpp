#include "settings/settings_lock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "core/runtime.hpp"
#include "support/call.hpp"

namespace tessary {
namespace {

// Poisoning lasts for the life of the process, so each scenario runs in a
// child process of its own.
TEST(SettingsLockDeathTest, FaultWhileHeldPoisonsForEveryLaterCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto job = run_blocking<int>([]() -> Result<int> {
          auto guard = lock_settings();
          if (!guard) return err("not taken");
          throw std::runtime_error("disk on fire");
        });
        bool ok = job.failed() && job.fault.find("panicked with message \"disk on fire\"") != std::string::npos;
        auto later = lock_settings();
        ok = ok && !later.ok() && later.error() == "Settings lock unavailable";
        auto again = run_blocking<int>([]() -> Result<int> {
          auto g = lock_settings();
          return g ? Result<int>(1) : Result<int>(err(g.error()));
        });
        ok = ok && !again.failed() && again.result->error() == "Settings lock unavailable";
        auto restore = testing::call_command("restore_setup", R"({"tool":"codex","locale":"ko"})");
        ok = ok && restore.settles == 1 && restore.payload == "Settings lock unavailable";
        ok = ok && !settings_lock_held();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SettingsLock, OrdinaryErrorsLeaveItUsable) {
  for (int i = 0; i < 3; ++i) {
    auto job = run_blocking<int>([]() -> Result<int> {
      auto guard = lock_settings();
      if (!guard) return err(guard.error());
      return err("step failed");
    });
    ASSERT_FALSE(job.failed());
    EXPECT_EQ(job.result->error(), "step failed");
  }
  auto guard = lock_settings();
  EXPECT_TRUE(guard.ok());
  EXPECT_TRUE(settings_lock_held());
}

}  // namespace
}  // namespace tessary
