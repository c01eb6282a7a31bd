// The user's persistent environment variables (the registry key
// HKCU\Environment on Windows), with the calls and codes of the registry:
// the cleanup logic over it is portable, and tests use an in-memory one.
// Linux has no such store: its backend is empty on purpose, and says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

// Value types.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;
// Result codes.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorMoreData = 234;

// The key, open for querying and deleting values; closed when destroyed.
class UserEnvironmentKey {
 public:
  virtual ~UserEnvironmentKey() = default;
  // Reads a value into `data` (capacity `size` bytes). On success `type`
  // and `size` (the data's length) are set; kErrorMoreData sets `size` to
  // the length needed; any other code means no value.
  virtual uint32_t query(std::u16string_view name, uint32_t& type, uint8_t* data, uint32_t& size) = 0;
  // 0 when the value was deleted.
  virtual uint32_t remove(std::u16string_view name) = 0;
};

class UserEnvironment {
 public:
  virtual ~UserEnvironment() = default;
  // False where the platform keeps no such store: no earlier version left
  // variables there, nothing is cleaned, and answers report no cleanup.
  virtual bool exists() const = 0;
  // The error is the system's description of why the key did not open.
  virtual Result<std::unique_ptr<UserEnvironmentKey>> open() = 0;
  // Tells running programs that the environment changed; waits a bounded
  // time and ignores the outcome.
  virtual void broadcast_change() = 0;
};

// On Linux an environment that does not exist.
UserEnvironment& system_user_environment();

}  // namespace tessary
