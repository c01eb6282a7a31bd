// Asking a process to close, and ending it.
#pragma once

#include <cstdint>

namespace tessary {

// Posts a close request to every top-level window of the process on this
// machine's display; true when one was posted to at least one window. A
// process without a window (a command-line tool in a terminal), or no
// display at all, gives false. The process decides whether it then ends.
bool request_window_close(uint32_t pid);

// Asks a process that owns no window to end, as closing its terminal would
// (SIGTERM on Linux), when the process with this id is still the one that
// started at `started_at`; false when it could not be asked or is not that
// process. The process decides whether it then ends.
bool request_end(uint32_t pid, uint64_t started_at);

// Ends the process at once, when the process with this id is still the one
// that started at `started_at` (a reused id is never hit); false when it
// could not be ended or is not that process.
bool force_stop(uint32_t pid, uint64_t started_at);

}  // namespace tessary
