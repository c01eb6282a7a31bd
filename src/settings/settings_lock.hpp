// The one process-wide lock that keeps apply and restore from overlapping.
// A fault that escapes while it is held leaves it poisoned for the life of
// the process: a half-done change must not be built on.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

inline constexpr std::string_view kSettingsLockUnavailable = "Settings lock unavailable";

class SettingsGuard {
 public:
  SettingsGuard(SettingsGuard&&) noexcept;
  SettingsGuard& operator=(SettingsGuard&&) = delete;
  ~SettingsGuard();

 private:
  friend Result<SettingsGuard> lock_settings();
  explicit SettingsGuard(std::unique_lock<std::mutex> lock);
  std::unique_lock<std::mutex> lock_;
  int uncaught_at_entry_;
};

// Waits for the lock; fails with "Settings lock unavailable" once poisoned.
Result<SettingsGuard> lock_settings();

// Whether some caller holds the lock now (the window waits for it to close).
bool settings_lock_held();

// Blocks until no caller holds the lock.
void wait_for_settings_lock_free();

}  // namespace tessary
