// What the window toolkit's folder (shell/gtk) does for the shell's portable
// code: the effects of the shell's own commands, and the one way onto the
// window's thread, where alone the window and the view may be touched.
#pragma once

#include <functional>
#include <string>

#include "core/result.hpp"

namespace tessary {

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  virtual void set_title(const std::string& title) = 0;
  // The document's language, for the shell's own dialogs.
  virtual void set_language(const std::string& language) = 0;
  virtual Result<void> open_url(const std::string& url) = 0;
  // Runs `job` on the window's thread: at once when called there, else at
  // the next turn of its loop. Callable from any thread.
  virtual void run_on_window_thread(std::function<void()> job) = 0;
};

}  // namespace tessary
