// A file system that passes every call to the machine's own, except those a
// test chooses to fail, and that can draw a fixed sequence of "random" values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"

namespace tessary::testing {

class FaultyFileSystem : public FileSystem {
 public:
  // Returns the code (an errno value) to fail the call with, or 0 to let it
  // through. `op` is the method's name; `path` the path it acts on (the
  // destination of a rename).
  std::function<int(std::string_view op, const std::filesystem::path& path)> fault;
  std::vector<uint32_t> randoms;  // drawn in order, then the real source

  int lstat(const std::filesystem::path& p, FileInfo& out) override {
    if (int c = inject("lstat", p)) return c;
    return real_.lstat(p, out);
  }
  int stat(const std::filesystem::path& p, FileInfo& out) override {
    if (int c = inject("stat", p)) return c;
    return real_.stat(p, out);
  }
  int realpath(const std::filesystem::path& p, std::filesystem::path& out) override {
    if (int c = inject("realpath", p)) return c;
    return real_.realpath(p, out);
  }
  int make_directory(const std::filesystem::path& p) override {
    if (int c = inject("make_directory", p)) return c;
    return real_.make_directory(p);
  }
  int list_directory(const std::filesystem::path& p, std::vector<std::string>& names) override {
    if (int c = inject("list_directory", p)) return c;
    return real_.list_directory(p, names);
  }
  int open_existing(const std::filesystem::path& p, NativeHandle& file) override {
    if (int c = inject("open_existing", p)) return c;
    int code = real_.open_existing(p, file);
    if (code == 0) paths_[file] = p;
    return code;
  }
  int fstat(NativeHandle file, FileInfo& out) override { return real_.fstat(file, out); }
  // The path is the one the handle was opened with, where it was opened here.
  int try_lock(NativeHandle file) override {
    auto opened = paths_.find(file);
    if (int c = inject("try_lock", opened == paths_.end() ? std::filesystem::path() : opened->second)) return c;
    return real_.try_lock(file);
  }
  int open_lock_file(const std::filesystem::path& p, NativeHandle& file) override {
    if (int c = inject("open_lock_file", p)) return c;
    int code = real_.open_lock_file(p, file);
    if (code == 0) paths_[file] = p;
    return code;
  }
  int set_owner(NativeHandle file, FileOwner owner) override {
    if (int c = inject("set_owner", {})) return c;
    return real_.set_owner(file, owner);
  }
  int read_regular(const std::filesystem::path& p, std::string& out) override {
    if (int c = inject("read_regular", p)) return c;
    return real_.read_regular(p, out);
  }
  int create_exclusive(const std::filesystem::path& p, uint32_t permissions, NativeHandle& file) override {
    if (int c = inject("create_exclusive", p)) return c;
    int code = real_.create_exclusive(p, permissions, file);
    if (code == 0) paths_[file] = p;
    return code;
  }
  int write(NativeHandle file, const char* data, size_t size, size_t& written) override {
    if (int c = inject("write", {})) return c;
    return real_.write(file, data, size, written);
  }
  int sync(NativeHandle file) override {
    if (int c = inject("sync", {})) return c;
    return real_.sync(file);
  }
  int close(NativeHandle file) override {
    paths_.erase(file);
    return real_.close(file);
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (int c = inject("rename", to)) return c;
    return real_.rename(from, to);
  }
  int remove(const std::filesystem::path& p) override {
    if (int c = inject("remove", p)) return c;
    return real_.remove(p);
  }
  uint32_t random() override {
    if (next_ < randoms.size()) return randoms[next_++];
    return real_.random();
  }

 private:
  int inject(std::string_view op, const std::filesystem::path& p) { return fault ? fault(op, p) : 0; }
  FileSystem& real_ = system_file_system();
  std::map<NativeHandle, std::filesystem::path> paths_;
  size_t next_ = 0;
};

}  // namespace tessary::testing
