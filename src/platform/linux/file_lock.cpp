#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/linux/os_error.hpp"

namespace tessary {

Result<UniqueHandle> lock_file_exclusive(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return kind_err(FileLockFailure::failed, linux_backend::os_error_text(errno));
  UniqueHandle handle(fd);
  // flock belongs to the open file description: two handles of one process
  // exclude each other as two processes do. Polled, so the wait has an end.
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return kind_err(FileLockFailure::failed, linux_backend::os_error_text(errno));
    if (std::chrono::steady_clock::now() >= deadline) return kind_err(FileLockFailure::timed_out, "timed out");
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return handle;
}

}  // namespace tessary
