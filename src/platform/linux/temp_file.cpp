/*
 * Creates temporary files that have no name once returned, and reads them back by position.
 * O_TMPFILE is tried first; where the file system rejects it, a mkostemp name is unlinked at once.
 * Reads use pread, which leaves the descriptor's own offset unchanged.
 */
#include "platform/temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/os_error.hpp"

namespace tessary {

using linux_backend::os_error_text;

namespace {

std::string temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR gives /tmp.
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

Result<UniqueHandle> create_unnamed_temp_file() {
  std::string dir = temp_dir();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return UniqueHandle(fd);
  // File systems without O_TMPFILE: a random name that is removed at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return err(os_error_text(errno));
  std::string name = dir + "/tessary-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return err(os_error_text(errno));
  UniqueHandle owned(fd);
  if (::unlink(name.c_str()) != 0) return err(os_error_text(errno));
  return owned;
}

Result<std::string> read_from_start(NativeHandle file, size_t max_bytes) {
  int fd = static_cast<int>(file);
  std::string out;
  // Reads go in pieces of at most 65536 bytes: for max_bytes 100000, the first read asks for 65536
  // bytes and the second for 34464.
  size_t chunk = max_bytes < 65536 ? max_bytes : 65536;
  off_t offset = 0;
  while (out.size() < max_bytes) {
    size_t want = max_bytes - out.size();
    if (want > chunk) want = chunk;
    size_t old = out.size();
    out.resize(old + want);
    ssize_t n = ::pread(fd, out.data() + old, want, offset);
    if (n < 0) {
      if (errno == EINTR) {
        // An interrupted read drops the space it added and retries at the same offset.
        out.resize(old);
        continue;
      }
      return err(os_error_text(errno));
    }
    out.resize(old + static_cast<size_t>(n));
    // Zero bytes means end of file; a short read instead goes on from the advanced offset.
    if (n == 0) break;
    offset += n;
  }
  return out;
}

}  // namespace tessary
