// A fault while the settings lock is held poisons it for every later caller,
// a command's included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>

#include "core/runtime.hpp"
#include "settings/settings_lock.hpp"
#include "support/call.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

// The message of the fault that ended a job on another thread.
std::string fault_message(std::future<std::string>& job) {
  try {
    return "no fault: " + job.get();
  } catch (const std::exception& e) {
    return e.what();
  }
}

// A fault while the lock is held, then the lock, the lock on another thread
// and a command: each refused. The lock file lives in a home of its own.
bool poisoned_for_every_later_caller() {
  testing::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  auto job = start_blocking<std::string>([] {
    auto guard = lock_settings();
    if (!guard) return std::string("not taken");
    throw std::runtime_error("disk on fire");
  });
  bool ok = fault_message(job) == "disk on fire";
  auto later = lock_settings();
  ok = ok && !later.ok() && later.error() == "Settings lock unavailable" &&
       later.kind<SettingsLockFailure>() == SettingsLockFailure::poisoned;
  auto again = start_blocking<Result<int>>([] {
    auto g = lock_settings();
    return g ? Result<int>(1) : Result<int>(err(g.error()));
  });
  auto again_result = again.get();
  ok = ok && !again_result.ok() && again_result.error() == "Settings lock unavailable";
  auto restore = testing::call_command("restore_setup", R"({"tool":"codex","locale":"ko"})");
  ok = ok && restore.settles == 1 && restore.payload == "Settings lock unavailable";
  return ok && !settings_lock_held();
}

// Poisoning lasts for the life of the process, so the scenario runs in a
// child process of its own.
TEST(SettingsLockDeathTest, FaultWhileHeldPoisonsForEveryLaterCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(poisoned_for_every_later_caller() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessary
