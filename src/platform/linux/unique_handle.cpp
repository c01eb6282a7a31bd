/*
 * Closes a handle as a file descriptor: 0 on success, else errno.
 */
#include "platform/unique_handle.hpp"

#include <unistd.h>

#include <cerrno>

namespace tessary {

int close_native_handle(NativeHandle handle) { return ::close(static_cast<int>(handle)) == 0 ? 0 : errno; }

}  // namespace tessary
