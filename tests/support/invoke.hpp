// Runs build/tessary-invoke as a child process, the way integration tests
// drive the real commands.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

// The test process's own environment, which each child starts from.
extern char** environ;

namespace tessary::testing {

// Left as built when no pipe can be made or the spawn fails, so exit_code stays -1 and both texts
// stay empty.
struct InvokeResult {
  int exit_code = -1;
  std::string out;  // stdout
  std::string err;  // stderr, also passed on to the test's own
};

inline std::string build_dir() {
  // Without TESSARY_BUILD_DIR the relative "build" is used, so the tests must run from the folder
  // that holds it.
  const char* dir = std::getenv("TESSARY_BUILD_DIR");
  return dir ? dir : "build";
}

// Runs `exe` with the arguments; `env` entries replace or add variables of
// the test's own environment.
inline InvokeResult run_program(const std::string& exe, const std::vector<std::string>& argv_tail,
                                const std::map<std::string, std::string>& env = {}) {
  // argv[0] is exe itself, and each char* points into args, so args must not change until the
  // spawn has been made.
  std::vector<std::string> args{exe};
  args.insert(args.end(), argv_tail.begin(), argv_tail.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    auto eq = s.find('=');
    // A variable that env also names is dropped here and added back below, so {"HOME": "/x"} gives
    // one HOME=/x rather than two HOME entries.
    if (eq != std::string::npos && env.count(s.substr(0, eq))) continue;
    env_strings.push_back(s);
  }
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out_fds[2], err_fds[2];
  if (pipe(out_fds) != 0) return {};
  if (pipe(err_fds) != 0) {
    close(out_fds[0]);
    close(out_fds[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr become the pipes' write ends, and it closes the read ends it
  // would otherwise inherit.
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_fds[0]);
  posix_spawn_file_actions_addclose(&actions, err_fds[0]);
  pid_t pid;
  // posix_spawn does no PATH search, so exe must be a path to the file.
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or read would never see end of file while the parent
  // itself still held a writer.
  close(out_fds[1]);
  close(err_fds[1]);
  InvokeResult result;
  if (rc != 0) {
    close(out_fds[0]);
    close(err_fds[0]);
    return result;
  }
  // Both pipes at once, so a child that fills one never waits on the other.
  pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // left counts the pipes still open; the loop ends when both reach end of file, or when poll
  // fails with anything but EINTR.
  for (int left = 2; left > 0;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --left;
      }
    }
  }
  // After a poll failure, the pipes not yet closed are closed here.
  for (const auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  std::cerr << result.err;
  int status = 0;
  // The child is reaped only after its output is drained, so it is never blocked on a full pipe
  // while the parent waits.
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Only one trailing newline is removed: "a\n\n" becomes "a\n".
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

inline InvokeResult run_invoke(const std::vector<std::string>& argv_tail,
                               const std::map<std::string, std::string>& env = {}) {
  return run_program(build_dir() + "/tessary-invoke", argv_tail, env);
}

}  // namespace tessary::testing
