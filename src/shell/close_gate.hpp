// Closing the window while a blocking step holds the settings lock must not
// cut a multi-file change in half: the window goes away at once, the program
// ends when the step has finished. Only this process's steps count: another
// window's work goes on without this one, and a step still waiting for the
// lock has changed nothing yet.
#pragma once

#include <functional>

#include "shell/shell_host.hpp"

namespace tessary {

// Calls `quit` now when no step holds the settings lock; otherwise calls
// `hide` now and `quit` on the window's thread once the lock is free.
void close_when_settings_free(ShellHost& host, std::function<void()> hide, std::function<void()> quit);

}  // namespace tessary
