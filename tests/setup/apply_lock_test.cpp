#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "gateway/model_info.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply.hpp"
#include "support/apply_env.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"

namespace tessary {
namespace {

// An internal fault while the lock is held, then an apply: refused at once.
bool poisoned_apply_refused() {
  testing::ApplyUser user;
  testing::MemoryEnvironment env;
  testing::MemoryCredentials store;
  auto fault = start_blocking<int>([]() -> int {
    auto guard = lock_settings();
    throw std::runtime_error("half-written");
  });
  bool faulted = false;
  try {
    fault.get();
  } catch (const std::runtime_error&) {
    faulted = true;
  }
  SetupInput input{"opencode", "http://127.0.0.1:9", "sk", "alpha", {{"requiresOpenaiAuth", false}}, {"alpha"}};
  auto result = apply_verified_setup(input, "ko", {}, env, store);
  bool ok = faulted && !result && result.error() == "Settings lock unavailable" &&
            !std::filesystem::exists(user.opencode_file()) && store.entries.empty() && env.opens == 0 &&
            !settings_lock_held();
  return ok;
}

// Poisoning lasts for the life of the process: the scenario runs in a child.
TEST(ApplySetupBlockingDeathTest, PoisonedLockRefusesBeforeAnyWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(poisoned_apply_refused() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessary
