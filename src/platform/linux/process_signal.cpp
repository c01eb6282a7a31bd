// The polite end and the forced end of a process without a window: SIGTERM
// and SIGKILL, sent through a pidfd to exactly the process that was seen.
#include <signal.h>

#include "platform/linux/pidfd.hpp"
#include "platform/linux/proc_reader.hpp"
#include "platform/process_stop.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

namespace {

bool signal_that_process(uint32_t pid, uint64_t started_at, int signal) {
  // The pidfd holds on to this one process: once the start time read after
  // opening it matches, the signal cannot reach another that took the id.
  UniqueHandle pidfd(pidfd_open(static_cast<pid_t>(pid), 0));
  if (!pidfd.valid()) return false;
  auto now_started = linux_backend::live_process_started_at(pid);
  if (!now_started || *now_started != started_at) return false;
  return pidfd_send_signal(static_cast<int>(pidfd.get()), signal, nullptr, 0) == 0;
}

}  // namespace

bool request_end(uint32_t pid, uint64_t started_at) { return signal_that_process(pid, started_at, SIGTERM); }

bool force_stop(uint32_t pid, uint64_t started_at) { return signal_that_process(pid, started_at, SIGKILL); }

}  // namespace tessary
