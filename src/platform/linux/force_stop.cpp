#include <signal.h>

#include "platform/linux/pidfd.hpp"
#include "platform/linux/proc_reader.hpp"
#include "platform/process_stop.hpp"
#include "platform/unique_handle.hpp"

namespace tessary {

bool force_stop(uint32_t pid, uint64_t started_at) {
  // The pidfd holds on to this one process: once the start time read after
  // opening it matches, the signal cannot reach another that took the id.
  UniqueHandle pidfd(pidfd_open(static_cast<pid_t>(pid), 0));
  if (!pidfd.valid()) return false;
  auto now_started = linux_backend::live_process_started_at(pid);
  if (!now_started || *now_started != started_at) return false;
  return pidfd_send_signal(static_cast<int>(pidfd.get()), SIGKILL, nullptr, 0) == 0;
}

}  // namespace tessary
