#include "shell/close_gate.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "fake_host.hpp"
#include "settings/settings_lock.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

// The settings lock's file in a home of the test's own.
class CloseGate : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  testing::TempDir home_;
  testing::FakeHost host_;
};

TEST_F(CloseGate, EndsAtOnceWhenNothingHoldsTheSettingsLock) {
  bool hidden = false, quit = false;
  close_when_settings_free(
      host_, [&] { hidden = true; }, [&] { quit = true; });
  EXPECT_FALSE(hidden);
  EXPECT_TRUE(quit);
  EXPECT_EQ(host_.run_posted(std::chrono::milliseconds(0)), 0u);
}

TEST_F(CloseGate, WaitsForTheStepHoldingTheSettingsLock) {
  bool hidden = false;
  std::atomic<bool> quit = false;
  std::optional<SettingsGuard> guard;
  {
    auto locked = lock_settings();
    ASSERT_TRUE(locked);
    guard.emplace(std::move(locked).value());
  }
  close_when_settings_free(
      host_, [&] { hidden = true; }, [&] { quit = true; });
  EXPECT_TRUE(hidden);  // the window goes away at once
  EXPECT_FALSE(quit);   // the program does not end under the step
  EXPECT_EQ(host_.run_posted(std::chrono::milliseconds(150)), 0u);

  std::thread step([&] { guard.reset(); });
  // The end comes on the window's thread, once the step let go.
  EXPECT_EQ(host_.run_posted(), 1u);
  step.join();
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace tessary
