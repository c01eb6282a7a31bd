// The system's handle to an open file or process (a file descriptor on
// Linux, a HANDLE on Windows), and an owner that closes it.
#pragma once

#include <cstdint>
#include <utility>

namespace tessary {

// Wide enough for either kind; code above the backends only passes it on.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// Closes the handle; 0 or the system's code.
int close_native_handle(NativeHandle handle);

// An owned handle, closed when it goes out of scope.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(NativeHandle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, kNoHandle));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  NativeHandle get() const { return handle_; }
  bool valid() const { return handle_ != kNoHandle; }
  void reset(NativeHandle handle = kNoHandle) {
    if (valid()) close_native_handle(handle_);
    handle_ = handle;
  }

 private:
  NativeHandle handle_ = kNoHandle;
};

}  // namespace tessary
