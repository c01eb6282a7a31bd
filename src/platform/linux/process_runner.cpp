/*
 * Starts a program with posix_spawn in a process group of its own, with each standard stream
 * inherited, sent to /dev/null or taken from a given handle, then tracks it through a pidfd.
 * start_process fills a SpawnSetup with stream for fds 0, 1 and 2 and then finish before spawning.
 * ChildProcess owns the pid and pidfd: wait_for polls and reaps with waitid, and release, run on
 * destruction or move-assignment, kills the group and reaps it unless already reaped.
 */
#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/os_error.hpp"
#include "platform/linux/pidfd.hpp"

extern char** environ;

namespace tessary {

using linux_backend::os_error_text;

namespace {

// A normal exit gives its status; a death by signal gives 128 plus the signal number, so SIGKILL
// (9) gives 137.
int exit_code_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;  // killed or dumped by a signal
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // number is the child's descriptor. Inherit adds no action, so the child keeps the parent's
  // stream. Returns 0 or an error number.
  int stream(const StdioTarget& target, int number, int null_flags) {
    switch (target.kind) {
      case StdioTarget::Kind::Inherit:
        return 0;
      case StdioTarget::Kind::Null:
        return posix_spawn_file_actions_addopen(&actions_, number, "/dev/null", null_flags, 0);
      case StdioTarget::Kind::File:
        return posix_spawn_file_actions_adddup2(&actions_, static_cast<int>(target.handle), number);
    }
    return EINVAL;
  }

  int finish() {
    // Descriptors opened by other threads without close-on-exec never reach the child.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // SIGKILL and SIGSTOP are taken out because their handling cannot be changed; every other
    // signal starts at its default action in the child.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
    // Group 0 makes a new group whose id is the child's pid, which kill(-pid) later relies on to
    // reach the child and its descendants in that group.
    if (int rc = posix_spawnattr_setpgroup(&attr_, 0)) return rc;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

Result<ChildProcess> start_process(const ProcessCommand& command) {
  SpawnSetup setup;
  int rc = setup.stream(command.in, 0, O_RDONLY);
  if (!rc) rc = setup.stream(command.out, 1, O_WRONLY);
  if (!rc) rc = setup.stream(command.err, 2, O_WRONLY);
  if (!rc) rc = setup.finish();
  if (rc) return err(os_error_text(rc));

  std::vector<std::string> strings;
  strings.reserve(command.args.size() + 1);
  // argv[0] is the program itself; strings stays alive and unchanged until posix_spawn returns,
  // which keeps the pointers in argv valid.
  strings.push_back(command.program);
  strings.insert(strings.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so program must name the file to run.
  rc = posix_spawn(&pid, command.program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  if (rc) return err(os_error_text(rc));

  int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    // errno is saved before kill and waitpid can overwrite it; the child is killed and reaped so
    // no zombie is left.
    int code = errno;
    ::kill(-pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return err(os_error_text(code));
  }
  return ChildProcess(static_cast<uint32_t>(pid), pidfd);
}

// The moved-from object is left with no handle and marked reaped, so its destructor does nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    handle_ = std::exchange(other.handle_, kNoHandle);
    reaped_ = std::exchange(other.reaped_, true);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (handle_ == kNoHandle) return;
  kill_and_reap();
  close_native_handle(handle_);
  handle_ = kNoHandle;
}

WaitOutcome ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (handle_ == kNoHandle || reaped_) return WaitOutcome::failed(os_error_text(ECHILD));
  int pidfd = static_cast<int>(handle_);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{pidfd, POLLIN, 0};
    // A zero limit still checks once without waiting.
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitOutcome::failed(os_error_text(errno));
    }
    // The pidfd becomes readable only when the process ends, so a poll timeout means it is still
    // running.
    if (n == 0) return WaitOutcome::running();
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) != 0) {
      if (errno == EINTR) continue;
      return WaitOutcome::failed(os_error_text(errno));
    }
    reaped_ = true;
    return WaitOutcome::finished(exit_code_of(info));
  }
}

void ChildProcess::kill_and_reap() {
  if (handle_ == kNoHandle || reaped_) return;
  int pidfd = static_cast<int>(handle_);
  // The child is not reaped yet, so its id and its group's id are still its own.
  ::kill(-static_cast<pid_t>(pid_), SIGKILL);
  pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) != 0) {
    if (errno != EINTR) break;
  }
  reaped_ = true;
}

}  // namespace tessary
