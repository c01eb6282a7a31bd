/*
 * Defers quitting until the settings lock is free: a detached thread waits for it and then hands
 * quit back to the window's thread.
 */
#include "shell/close_gate.hpp"

#include <thread>

#include "settings/settings_lock.hpp"

namespace tessary {

void close_when_settings_free(ShellHost& host, std::function<void()> hide, std::function<void()> quit) {
  if (!settings_lock_held()) {
    quit();
    return;
  }
  hide();
  // The host is captured by reference, so it must outlive the wait.
  std::thread([&host, quit = std::move(quit)]() mutable {
    wait_for_settings_lock_free();
    host.run_on_window_thread(std::move(quit));
  }).detach();
}

}  // namespace tessary
