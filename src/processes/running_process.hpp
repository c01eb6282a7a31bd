// One running process of a tool, as listed to the page and sent back with a
// stop request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/json_out.hpp"

namespace tessary {

struct RunningProcess {
  std::string program;  // the tool's id, or "chatgpt"
  std::string name;     // display name
  uint32_t pid = 0;
  uint64_t startedAt = 0;  // seconds since 1970 UTC
  std::string executable;
  bool isApp = false;

  // The same process only when every field is equal.
  bool operator==(const RunningProcess&) const = default;
};

Result<RunningProcess> decode_running_process(const ArgValue& v);
Result<std::vector<RunningProcess>> decode_running_processes(const ArgValue& v);

// Compact JSON, keys program, name, pid, startedAt, executable, isApp.
std::string serialize_running_process(const RunningProcess& process);
void write_running_process(JsonOut& out, const RunningProcess& process);
// The JSON array of the records ("[]" when empty).
std::string serialize_running_processes(const std::vector<RunningProcess>& processes);

// Whether the list holds a record equal to the process in every field.
bool contains_process(const RunningProcess& process, const std::vector<RunningProcess>& list);

}  // namespace tessary
