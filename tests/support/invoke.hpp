// Runs build/tessary-invoke as a child process, the way integration tests
// drive the real commands.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tessary::testing {

struct InvokeResult {
  int exit_code = -1;
  std::string out;  // stdout
};

inline std::string build_dir() {
  const char* dir = std::getenv("TESSARY_BUILD_DIR");
  return dir ? dir : "build";
}

// `env` entries replace or add variables of the test's own environment.
inline InvokeResult run_invoke(const std::vector<std::string>& argv_tail,
                               const std::map<std::string, std::string>& env = {}) {
  std::string exe = build_dir() + "/tessary-invoke";
  std::vector<std::string> args{exe};
  args.insert(args.end(), argv_tail.begin(), argv_tail.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    auto eq = s.find('=');
    if (eq != std::string::npos && env.count(s.substr(0, eq))) continue;
    env_strings.push_back(s);
  }
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  InvokeResult result;
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

}  // namespace tessary::testing
