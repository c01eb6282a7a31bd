// The file-system calls the configuration writer makes, behind one seam so
// tests can fail any of them on purpose. Calls answer 0 or an errno value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tessary {

struct FileInfo {
  enum class Type { Regular, Directory, Symlink, Other };
  Type type = Type::Other;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t permissions = 0;  // the permission bits only
};

// Returned by `read_regular` for a FIFO, socket or device: such a file is
// never read (a read could block for ever).
inline constexpr int kNotRegularFile = -1;
// Returned by `write` when the system accepted nothing.
inline constexpr int kWriteZero = -2;

// "No such file or directory (os error 2)", or the texts of the codes above.
std::string file_error_text(int code);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path's own information, not following a final link.
  virtual int lstat(const std::filesystem::path& path, FileInfo& out) = 0;
  // The information of what the path names, following links.
  virtual int stat(const std::filesystem::path& path, FileInfo& out) = 0;
  // The absolute path with every link resolved.
  virtual int realpath(const std::filesystem::path& path, std::filesystem::path& out) = 0;
  // One folder (its parent must exist); EEXIST when something is there.
  virtual int make_directory(const std::filesystem::path& path) = 0;
  // The whole content of a regular file (opened without blocking, checked
  // after opening).
  virtual int read_regular(const std::filesystem::path& path, std::string& out) = 0;

  // A new file that did not exist (EEXIST otherwise), open for writing.
  virtual int create_exclusive(const std::filesystem::path& path, mode_t mode, int& fd) = 0;
  // Writes some of the bytes; retried by the caller until all are written.
  virtual int write(int fd, const char* data, size_t size, size_t& written) = 0;
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int remove(const std::filesystem::path& path) = 0;

  // Drawn for temporary names.
  virtual uint32_t random() = 0;
};

// The machine's own file system.
FileSystem& system_file_system();

}  // namespace tessary
