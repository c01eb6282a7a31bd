// A private D-Bus session with a real gnome-keyring-daemon (secrets only)
// whose login keyring lives in a temporary folder. Sets
// DBUS_SESSION_BUS_ADDRESS for the test process while it lives.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace tessary::testing {

class PrivateKeyring {
 public:
  PrivateKeyring() {
    std::filesystem::create_directories(dir_ / "run");
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, -1, out[1]);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.empty()) return;
    address_ = line;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     {"XDG_DATA_HOME=" + (dir_ / "data").native(), "XDG_RUNTIME_DIR=" + (dir_ / "run").native()}, in[0],
                     -1);
    ::close(in[0]);
    const char password[] = "keyring-test-password";
    (void)!::write(in[1], password, sizeof password - 1);
    ::close(in[1]);
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = has_owner("org.freedesktop.secrets");
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;
  ~PrivateKeyring() {
    for (pid_t pid : {keyring_, bus_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
  }

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  // The daemon, to stop (SIGSTOP) as a hung keyring would be.
  pid_t daemon() const { return keyring_; }

  // Locks the login keyring, as it is after a login that did not unlock it.
  bool lock_login() const {
    return dbus_send({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                      "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"})
               .find("collection/login") != std::string::npos;
  }

 private:
  // Starts a program found on PATH, with extra environment entries and
  // optional stdin and stdout (else /dev/null).
  static pid_t spawn(std::vector<std::string> argv, std::vector<std::string> extra_env, int in_fd, int out_fd) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (auto& e : extra_env) env.push_back(e);
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!std::getenv("TESSARY_KEYRING_DEBUG")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), ev.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The reply that dbus-send prints for a call on the session bus.
  static std::string dbus_send(std::vector<std::string> call) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    call.insert(call.begin(), {"dbus-send", "--session", "--print-reply"});
    pid_t pid = spawn(std::move(call), {}, -1, out[1]);
    ::close(out[1]);
    std::string reply;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return reply;
  }

  static bool has_owner(const std::string& name) {
    return dbus_send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                      "string:" + name})
               .find("boolean true") != std::string::npos;
  }

  TempDir dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string address_;
  bool ready_ = false;
};

// The one keyring of the test program: libsecret keeps its first
// connection for the life of the process, so every test shares it.
inline PrivateKeyring& process_keyring() {
  static PrivateKeyring keyring;
  return keyring;
}

}  // namespace tessary::testing
