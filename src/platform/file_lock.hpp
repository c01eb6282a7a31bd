// An exclusive lock shared by every process of the user: held through an open
// handle on a lock file, released when the handle is closed (also when the
// process dies, so a killed holder never leaves it taken).
#pragma once

#include <chrono>
#include <filesystem>

#include "core/result.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

// Why the lock was not had: another holder kept it past the wait, or the
// file could not be opened or locked (the system's text).
enum class FileLockFailure { timed_out, failed };

// Opens (creating owner-only when missing) the lock file and waits at most
// `wait` for its lock. The error is the system's text, or "timed out".
Result<UniqueHandle> lock_file_exclusive(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);

}  // namespace tessary
