#include "settings/settings_lock.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>

#include "files/file_writer.hpp"
#include "platform/app_data.hpp"
#include "platform/file_lock.hpp"

namespace tessary {
namespace {

struct LockState {
  std::timed_mutex mutex;
  std::atomic<bool> poisoned{false};
  std::atomic<int> holders{0};
  std::mutex free_mutex;
  std::condition_variable free;
};

LockState& state() {
  static LockState* s = new LockState;  // never destroyed: threads may outlive main
  return *s;
}

// The one text of every failure; the cause of one that is not the poisoning
// goes to standard error.
Error unavailable(SettingsLockFailure failure, std::string_view why = {}) {
  if (failure != SettingsLockFailure::poisoned) std::cerr << "settings lock failed: " << why << "\n";
  return kind_err(failure, std::string(kSettingsLockUnavailable));
}

}  // namespace

SettingsGuard::SettingsGuard(std::unique_lock<std::timed_mutex> lock, UniqueHandle file)
    : lock_(std::move(lock)), file_(std::move(file)), uncaught_at_entry_(std::uncaught_exceptions()) {
  ++state().holders;
}

SettingsGuard::SettingsGuard(SettingsGuard&& other) noexcept
    : lock_(std::move(other.lock_)), file_(std::move(other.file_)), uncaught_at_entry_(other.uncaught_at_entry_) {}

SettingsGuard::~SettingsGuard() {
  if (!lock_.owns_lock()) return;
  LockState& s = state();
  if (std::uncaught_exceptions() > uncaught_at_entry_) s.poisoned = true;
  file_.reset();
  lock_.unlock();
  {
    std::lock_guard g(s.free_mutex);
    --s.holders;
  }
  s.free.notify_all();
}

Result<SettingsGuard> take_settings_lock(bool refuse_poisoned, std::chrono::milliseconds wait) {
  LockState& s = state();
  auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(s.mutex, std::defer_lock);
  if (!lock.try_lock_until(deadline))
    return unavailable(SettingsLockFailure::timed_out, "another task of this process held it too long");
  if (refuse_poisoned && s.poisoned) return unavailable(SettingsLockFailure::poisoned);

  // Beside the settings file, so that every copy of the app finds the same
  // one. Without a settings folder no tool's files can be found either.
  UniqueHandle file;
  if (auto dir = user_app_data_dir()) {
    auto folder = *dir / "tessary-tool";
    if (auto made = create_folders(folder); !made) return unavailable(SettingsLockFailure::no_lock_file, made.error());
    // Rounded up: the wait ends no earlier than `wait`.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto held = lock_file_exclusive(folder / "settings.lock", std::max(left, std::chrono::milliseconds(0)));
    if (!held) {
      bool timed_out = held.kind<FileLockFailure>() == FileLockFailure::timed_out;
      return unavailable(timed_out ? SettingsLockFailure::timed_out : SettingsLockFailure::no_lock_file, held.error());
    }
    file = std::move(held).value();
  }
  return SettingsGuard(std::move(lock), std::move(file));
}

Result<SettingsGuard> lock_settings(std::chrono::milliseconds wait) { return take_settings_lock(true, wait); }

Result<SettingsGuard> lock_settings_for_save(std::chrono::milliseconds wait) { return take_settings_lock(false, wait); }

bool settings_lock_held() { return state().holders.load() > 0; }

void wait_for_settings_lock_free() {
  LockState& s = state();
  std::unique_lock g(s.free_mutex);
  s.free.wait(g, [&] { return s.holders.load() == 0; });
}

}  // namespace tessary
