/*
 * Checks close_when_settings_free, which takes a hide callback and a quit callback. When nothing
 * holds the settings lock, it only quits and leaves the window alone. When a step holds the lock,
 * it hides at once and quits later from the GLib main loop, once the lock is freed. The fixture
 * points HOME and XDG_CONFIG_HOME at a temporary folder, so the lock file belongs to the test.
 */
#include "shell/close_gate.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <thread>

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
};

TEST_F(CloseGate, EndsAtOnceWhenNothingHoldsTheSettingsLock) {
  bool hidden = false, quit = false;
  close_when_settings_free([&] { hidden = true; }, [&] { quit = true; });
  EXPECT_FALSE(hidden);
  EXPECT_TRUE(quit);
}

TEST_F(CloseGate, WaitsForTheStepHoldingTheSettingsLock) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool hidden = false, quit = false;
  // The guard lives in an optional declared outside the block, so the lock stays held after the
  // block ends and can be released from another thread.
  std::optional<SettingsGuard> guard;
  {
    auto locked = lock_settings();
    ASSERT_TRUE(locked);
    guard.emplace(std::move(locked).value());
  }
  close_when_settings_free([&] { hidden = true; },
                           [&] {
                             quit = true;
                             g_main_loop_quit(loop);
                           });
  EXPECT_TRUE(hidden);  // the window goes away at once
  EXPECT_FALSE(quit);   // the program does not end under the step

  // The lock is released 150 ms later, while the main loop is running, so quit can only arrive
  // through the loop.
  std::thread step([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    guard.reset();
  });
  // If quit never comes, this 10-second source ends the loop, so the test fails instead of
  // hanging.
  guint timeout = g_timeout_add_seconds(
      10,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  step.join();
  EXPECT_TRUE(quit);
  // When the timeout fired, it already removed itself by returning G_SOURCE_REMOVE, so it is
  // removed here only when quit ended the loop.
  if (quit) g_source_remove(timeout);
  g_main_loop_unref(loop);
}

}  // namespace
}  // namespace tessary
