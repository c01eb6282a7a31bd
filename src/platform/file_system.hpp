// The file-system calls the configuration writer makes, behind one seam so
// tests can fail any of them on purpose. Calls answer 0 or the system's own
// error code, so its text names the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/unique_handle.hpp"

namespace tessary {

// Who a file belongs to: the user and group ids (Linux), or the account
// (Windows, which keeps one).
struct FileOwner {
  uint32_t user = 0;
  uint32_t group = 0;
  bool operator==(const FileOwner&) const = default;
};

struct FileInfo {
  enum class Type { Regular, Directory, Symlink, Other };
  Type type = Type::Other;
  // Together the file's identity: two paths with the same pair name one file.
  uint64_t volume = 0;       // the device (Linux) or volume serial number (Windows)
  uint64_t file_index = 0;   // the inode (Linux) or file index (Windows)
  uint32_t permissions = 0;  // the permission bits only, in the POSIX layout (0600: owner read and write)
  uint64_t size = 0;         // in bytes
  int64_t modified_ns = 0;   // last change of the content, nanoseconds since 1970 UTC
  FileOwner owner;
};

// Returned by `read_regular` for a FIFO, socket or device: such a file is
// never read (a read could block for ever).
inline constexpr int kNotRegularFile = -1;
// Returned by `write` when the system accepted nothing.
inline constexpr int kWriteZero = -2;
// Returned by `try_lock` when another open handle holds the lock.
inline constexpr int kLockBusy = -3;

// "No such file or directory (os error 2)", or the texts of the codes above.
std::string file_error_text(int code);

// The codes callers tell apart, as each backend spells them.
bool is_not_found(int code);       // nothing at the path (or a folder on it is missing)
bool is_already_exists(int code);  // something is at the path already
// The system's code for a path that should be a folder but names a file.
int not_a_directory_code();

// What stands in the way of a file, in words a user can act on.
enum class FileProblem {
  other,         // only the system's own text says it
  denied,        // no permission (a folder of another user's, mode 0000)
  is_folder,     // a folder where a file belongs
  is_link,       // a symbolic link where a file of our own belongs
  not_a_folder,  // a file where a folder of the path belongs
  no_locks,      // the file system takes no locks (NFS without its lock service)
  read_only,     // the file system is mounted read-only
};
FileProblem file_problem(int code);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path's own information, not following a final link.
  virtual int lstat(const std::filesystem::path& path, FileInfo& out) = 0;
  // The information of what the path names, following links.
  virtual int stat(const std::filesystem::path& path, FileInfo& out) = 0;
  // The absolute path with every link resolved.
  virtual int realpath(const std::filesystem::path& path, std::filesystem::path& out) = 0;
  // One folder (its parent must exist), owner-only whatever the process's
  // default permissions; "already exists" when something is there.
  virtual int make_directory(const std::filesystem::path& path) = 0;
  // The names in a folder, without "." and "..".
  virtual int list_directory(const std::filesystem::path& path, std::vector<std::string>& names) = 0;
  // The whole content of a regular file (opened without blocking, checked
  // after opening).
  virtual int read_regular(const std::filesystem::path& path, std::string& out) = 0;

  // A new file that did not exist ("already exists" otherwise), open for
  // writing, with exactly these permission bits (whatever the umask) where
  // the system has them.
  virtual int create_exclusive(const std::filesystem::path& path, uint32_t permissions, NativeHandle& file) = 0;
  // Writes some of the bytes (an interrupted call is made again); the caller
  // calls again until all are written.
  virtual int write(NativeHandle file, const char* data, size_t size, size_t& written) = 0;
  virtual int sync(NativeHandle file) = 0;
  // An existing file (not a link) opened for reading only, without blocking.
  virtual int open_existing(const std::filesystem::path& path, NativeHandle& file) = 0;
  virtual int fstat(NativeHandle file, FileInfo& out) = 0;
  // Takes the exclusive lock of an open file or folder without waiting:
  // kLockBusy while another handle (in any process) holds it. Closing the
  // handle releases it.
  virtual int try_lock(NativeHandle file) = 0;
  // A file that only exists to be locked: opened for reading and writing,
  // created owner-only when missing; a link is refused.
  virtual int open_lock_file(const std::filesystem::path& path, NativeHandle& file) = 0;
  // Gives an open file or folder another owner (where the process may).
  virtual int set_owner(NativeHandle file, FileOwner owner) = 0;
  virtual int close(NativeHandle file) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int remove(const std::filesystem::path& path) = 0;

  // Drawn for temporary names.
  virtual uint32_t random() = 0;
};

// The machine's own file system.
FileSystem& system_file_system();

}  // namespace tessary
