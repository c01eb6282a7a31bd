/*
 * Implements FileSystem with POSIX calls. Each method returns 0 on success, and otherwise an errno
 * value or one of the kNotRegularFile and kLockBusy codes; file_error_text and file_problem turn
 * these into text and categories. Handles are plain file descriptors cast to NativeHandle. A
 * caller gets one from create_exclusive, open_existing or open_lock_file and gives it back through
 * close. system_file_system hands out one shared instance.
 */
#include "platform/file_system.hpp"

#include "platform/linux/os_error.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace tessary {
namespace {

FileInfo to_info(const struct stat& st) {
  FileInfo info;
  // Other kinds, such as sockets or devices, keep FileInfo's default type.
  if (S_ISREG(st.st_mode))
    info.type = FileInfo::Type::Regular;
  else if (S_ISDIR(st.st_mode))
    info.type = FileInfo::Type::Directory;
  else if (S_ISLNK(st.st_mode))
    info.type = FileInfo::Type::Symlink;
  info.volume = st.st_dev;
  info.file_index = st.st_ino;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  info.permissions = st.st_mode & 07777;
  info.size = static_cast<uint64_t>(st.st_size);
  // Nanoseconds since 1970: tv_sec 2 and tv_nsec 5 give 2000000005.
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.owner = {st.st_uid, st.st_gid};
  return info;
}

class PosixFileSystem final : public FileSystem {
 public:
  int lstat(const std::filesystem::path& path, FileInfo& out) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    out = to_info(st);
    return 0;
  }

  int stat(const std::filesystem::path& path, FileInfo& out) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    out = to_info(st);
    return 0;
  }

  int realpath(const std::filesystem::path& path, std::filesystem::path& out) override {
    // A null buffer makes realpath allocate the result, which is freed once it has been copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return errno;
    out = resolved;
    std::free(resolved);
    return 0;
  }

  // EEXIST from mkdir is returned unchanged, and a folder that already exists is not touched.
  int make_directory(const std::filesystem::path& path) override {
    // The mode is masked by the umask, which can only take bits away; a
    // umask that takes the owner's own is put right.
    if (::mkdir(path.c_str(), 0700) != 0) return errno;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return errno;
    return 0;
  }

  int list_directory(const std::filesystem::path& path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return errno;
    // names is cleared only once the folder has opened; after a later read error it holds the
    // entries read so far.
    names.clear();
    // readdir returns null both at the end and on error, so errno is cleared first and read
    // afterwards to tell the two apart.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    int code = errno;
    ::closedir(dir);
    return code;
  }

  int read_regular(const std::filesystem::path& path, std::string& out) override {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat can reject it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st;
    int code = 0;
    if (::fstat(fd, &st) != 0)
      code = errno;
    else if (!S_ISREG(st.st_mode))
      code = kNotRegularFile;
    std::string content;
    char buf[65536];
    while (code == 0) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        code = errno;
      } else if (n == 0) {
        break;
      } else {
        content.append(buf, static_cast<size_t>(n));
      }
    }
    ::close(fd);
    // On any failure, out is left as it was.
    if (code == 0) out = std::move(content);
    return code;
  }

  int create_exclusive(const std::filesystem::path& path, uint32_t permissions, NativeHandle& file) override {
    // O_EXCL fails with EEXIST when the path exists, and O_NOFOLLOW refuses a final link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(permissions));
    file = fd < 0 ? kNoHandle : fd;
    if (fd < 0) return errno;
    // The umask may have taken the owner's own bits: the file gets exactly these.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
      // The new file is closed and unlinked, and file is reset to kNoHandle before the error is
      // returned.
      int code = errno;
      ::close(fd);
      ::unlink(path.c_str());
      file = kNoHandle;
      return code;
    }
    return 0;
  }

  int write(NativeHandle file, const char* data, size_t size, size_t& written) override {
    written = 0;
    ssize_t n;
    // One write call, retried only when interrupted. It may write fewer than size bytes; written
    // tells how many, so the caller loops for the rest.
    while ((n = ::write(static_cast<int>(file), data, size)) < 0 && errno == EINTR) {
    }
    if (n < 0) return errno;
    written = static_cast<size_t>(n);
    return 0;
  }

  int open_existing(const std::filesystem::path& path, NativeHandle& file) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    file = fd < 0 ? kNoHandle : fd;
    return fd < 0 ? errno : 0;
  }

  int fstat(NativeHandle file, FileInfo& out) override {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return errno;
    out = to_info(st);
    return 0;
  }

  int try_lock(NativeHandle file) override {
    while (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A lock held through another open description shows as kLockBusy; other errors pass
      // through.
      return errno == EWOULDBLOCK ? kLockBusy : errno;
    }
    return 0;
  }

  int open_lock_file(const std::filesystem::path& path, NativeHandle& file) override {
    // Created with 0600 if absent; unlike create_exclusive, an existing file is opened as it is.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    file = fd < 0 ? kNoHandle : fd;
    return fd < 0 ? errno : 0;
  }

  int set_owner(NativeHandle file, FileOwner owner) override {
    return ::fchown(static_cast<int>(file), owner.user, owner.group) == 0 ? 0 : errno;
  }

  int sync(NativeHandle file) override { return ::fsync(static_cast<int>(file)) == 0 ? 0 : errno; }
  int close(NativeHandle file) override { return close_native_handle(file); }

  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int remove(const std::filesystem::path& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  uint32_t random() override {
    // Each thread seeds its own engine once from random_device, so calls need no lock.
    static thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
  }
};

}  // namespace

std::string file_error_text(int code) {
  if (code == kNotRegularFile) return "not a regular file";
  if (code == kWriteZero) return "failed to write whole buffer";
  if (code == kLockBusy) return "locked by another process";
  return linux_backend::os_error_text(code);
}

bool is_not_found(int code) { return code == ENOENT; }
bool is_already_exists(int code) { return code == EEXIST; }
int not_a_directory_code() { return ENOTDIR; }

// Sorts an errno into the FileProblem kinds callers act on; anything not listed is other.
FileProblem file_problem(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return FileProblem::denied;
    case EISDIR:
      return FileProblem::is_folder;
    case ELOOP:  // O_NOFOLLOW met a link
      return FileProblem::is_link;
    case ENOTDIR:
      return FileProblem::not_a_folder;
    case ENOLCK:
    case EOPNOTSUPP:
    case EBADF:  // NFS locks a folder, opened for reading, as a write lock
      return FileProblem::no_locks;
    case EROFS:
      return FileProblem::read_only;
    default:
      return FileProblem::other;
  }
}

FileSystem& system_file_system() {
  // A function-local static, built on the first call and then the same object for every caller.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace tessary
