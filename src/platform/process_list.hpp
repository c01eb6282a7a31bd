// The system's process list, as the process inspection reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct ProcessEntry {
  uint32_t pid = 0;
  std::string image_name;                 // the executable's file name as the system keeps it
  std::optional<std::string> executable;  // its path; missing when it cannot be read
  // The command line, the program first; empty when it cannot be read. A
  // script runtime's (node, bun) script argument is given as its real path.
  std::vector<std::string> args;
  std::optional<std::string> owner;  // the user, compared byte for byte; missing when unreadable
  uint64_t started_at = 0;           // seconds since 1970 UTC, the same in every snapshot
};

// Every process that runs now, in no defined order. A process that ends
// while the list is read, or has ended and waits to be reaped, is left out.
// Empty when the list cannot be read at all.
std::vector<ProcessEntry> snapshot_processes();

uint32_t current_process_id();

}  // namespace tessary
