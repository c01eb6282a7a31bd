#include "settings/settings_lock.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>

namespace tessary {
namespace {

struct LockState {
  std::mutex mutex;
  std::atomic<bool> poisoned{false};
  std::atomic<int> holders{0};
  std::mutex free_mutex;
  std::condition_variable free;
};

LockState& state() {
  static LockState* s = new LockState;  // never destroyed: threads may outlive main
  return *s;
}

}  // namespace

SettingsGuard::SettingsGuard(std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)), uncaught_at_entry_(std::uncaught_exceptions()) {
  ++state().holders;
}

SettingsGuard::SettingsGuard(SettingsGuard&& other) noexcept
    : lock_(std::move(other.lock_)), uncaught_at_entry_(other.uncaught_at_entry_) {}

SettingsGuard::~SettingsGuard() {
  if (!lock_.owns_lock()) return;
  LockState& s = state();
  if (std::uncaught_exceptions() > uncaught_at_entry_) s.poisoned = true;
  lock_.unlock();
  {
    std::lock_guard g(s.free_mutex);
    --s.holders;
  }
  s.free.notify_all();
}

Result<SettingsGuard> lock_settings() {
  LockState& s = state();
  std::unique_lock lock(s.mutex);
  if (s.poisoned) return err(std::string(kSettingsLockUnavailable));
  return SettingsGuard(std::move(lock));
}

bool settings_lock_held() { return state().holders.load() > 0; }

void wait_for_settings_lock_free() {
  LockState& s = state();
  std::unique_lock g(s.free_mutex);
  s.free.wait(g, [&] { return s.holders.load() == 0; });
}

}  // namespace tessary
