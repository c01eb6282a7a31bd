// A private X display for one test: Xvfb on the display number it picks
// itself (-displayfd), optionally with a window manager (openbox).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fake_tools.hpp"
#include "platform/process_runner.hpp"
#include "platform/temp_file.hpp"
#include "support/temp_dir.hpp"

namespace tessary::testing {

// The text a child wrote to the file so far, once it holds `wanted`.
inline std::optional<std::string> wait_for_output(NativeHandle file, const std::string& wanted,
                                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  std::optional<std::string> text;
  eventually(
      [&] {
        auto r = read_from_start(file, 4096);
        if (r && r->find(wanted) != std::string::npos) text = *r;
        return text.has_value();
      },
      limit);
  return text;
}

class XDisplay {
 public:
  // Other test runs on this machine start their own servers: a start that
  // loses a race for a display number is tried again.
  explicit XDisplay(bool with_manager) {
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      stop();
      ready_ = start(with_manager);
    }
  }
  ~XDisplay() { stop(); }

  bool ready() const { return ready_; }

 private:
  bool start(bool with_manager) {
    auto out = create_unnamed_temp_file();
    if (!out) return false;
    auto server = start_process({"/usr/bin/Xvfb",
                                 {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                                 StdioTarget::null(),
                                 StdioTarget::file(out->get()),
                                 StdioTarget::null()});
    if (!server) return false;
    server_ = std::make_unique<ChildProcess>(std::move(server).value());
    auto number = wait_for_output(out->get(), "\n");
    if (!number) return false;
    // Appended: GCC 12 at -O3 takes ":" + a temporary string for an
    // overlapping copy (-Werror=restrict).
    name_ = ":";
    name_ += number->substr(0, number->find('\n'));
    setenv("DISPLAY", name_.c_str(), 1);
    if (!with_manager) return true;
    // Its settings and its log in a home of its own, not the runner's.
    std::string home = manager_home_.path().string();
    auto manager = start_process({"/usr/bin/env",
                                  {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                   "XDG_CACHE_HOME=" + home + "/cache", "/usr/bin/openbox", "--sm-disable"},
                                  StdioTarget::null(),
                                  StdioTarget::null(),
                                  StdioTarget::null()});
    if (!manager) return false;
    manager_ = std::make_unique<ChildProcess>(std::move(manager).value());
    return manager_running();
  }

  // Asked to end, so the server removes its socket and lock file.
  void stop() {
    for (auto* child : {manager_.get(), server_.get()}) {
      if (!child) continue;
      ::kill(static_cast<pid_t>(child->pid()), SIGTERM);
      child->wait_for(std::chrono::seconds(5));
    }
    manager_.reset();
    server_.reset();
    unsetenv("DISPLAY");
  }

  // The manager takes map requests only once its start-up is over (one sent
  // earlier may be lost): it is ready when it has taken a window of ours
  // into its client list, asked again as long as it has not.
  bool manager_running() const {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    auto listed = [&] {
      Atom type;
      int format;
      unsigned long count = 0, after;
      unsigned char* data = nullptr;
      bool found = false;
      if (XGetWindowProperty(d, root, client_list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
              Success &&
          data && format == 32) {
        auto* windows = reinterpret_cast<unsigned long*>(data);
        found = std::find(windows, windows + count, probe) != windows + count;
      }
      if (data) XFree(data);
      return found;
    };
    bool found = false;
    for (int i = 0; i < 40 && !found; ++i) {
      if (manager_->wait_for(std::chrono::milliseconds(0)).kind != WaitOutcome::Kind::Running) break;
      XUnmapWindow(d, probe);
      XMapWindow(d, probe);
      XSync(d, False);
      found = eventually(listed, std::chrono::milliseconds(250));
    }
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return found;
  }

  std::unique_ptr<ChildProcess> server_, manager_;
  TempDir manager_home_;
  std::string name_;
  bool ready_ = false;
};

}  // namespace tessary::testing
