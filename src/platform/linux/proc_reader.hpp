// Reading one process's facts from /proc, shared by the process list and the
// forced stop (which checks the start time again before it acts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessary::linux_backend {

struct ProcStat {
  std::string comm;
  char state = '?';
  uint64_t start_ticks = 0;  // clock ticks after boot
};

// /proc/<pid>/stat, or nothing when the process is gone.
std::optional<ProcStat> read_proc_stat(uint32_t pid);

// The boot time in seconds since 1970 (btime of /proc/stat).
std::optional<uint64_t> boot_time();

// Boot time plus the start ticks in whole seconds: integer arithmetic, so
// every reading of one process gives the same value.
uint64_t started_at(uint64_t boot, uint64_t start_ticks);

// The process's start time in seconds since 1970, when it runs and is no zombie.
std::optional<uint64_t> live_process_started_at(uint32_t pid);

}  // namespace tessary::linux_backend
