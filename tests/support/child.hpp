// Runs a piece of a test in a forked child: as an unprivileged user (so
// permissions hold even when the tests run as root), or with a small private
// tmpfs mounted (a disk that fills up). The child's answer comes back as text.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/runtime.hpp"

namespace tessary::testing {

inline constexpr uid_t kNobody = 65534;

// `fn` runs in the child; "child: ..." tells how it failed to run.
inline std::string run_in_child(const std::function<bool()>& prepare, const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "child: no pipe";
  pid_t pid = fork();
  if (pid < 0) return "child: no fork";
  if (pid == 0) {
    ::close(fds[0]);
    forget_pool_threads();  // the parent's are not here
    std::string out = prepare() ? fn() : "child: preparation failed";
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child: crashed";
  return out;
}

// As root, become "nobody"; otherwise the user is unprivileged already.
inline bool drop_privileges() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

inline bool write_proc(const char* file, const std::string& text) {
  std::ofstream f(file);
  f << text;
  return static_cast<bool>(f.flush());
}

// A private mount namespace (inside a user namespace when not root) with a
// tmpfs of `bytes` mounted over `at`.
inline bool mount_small_tmpfs(const std::filesystem::path& at, size_t bytes) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!write_proc("/proc/self/setgroups", "deny") ||
        !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // Nothing mounted here may reach the test's own namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  return mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace tessary::testing
