// Which of a tool's processes the user has running now.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/process_list.hpp"
#include "processes/running_process.hpp"

namespace tessary {

// The tool's processes of the same user as the own process, ascending by
// pid, from one snapshot; the own process is never listed. English errors:
// "Unknown tool", "Cannot determine current process owner", "Cannot
// determine tool process owner", "Cannot inspect a running tool executable".
Result<std::vector<RunningProcess>> select_tool_processes(std::string_view tool,
                                                          const std::vector<ProcessEntry>& snapshot, uint32_t own_pid);

// The same from a fresh snapshot of the system.
Result<std::vector<RunningProcess>> inspect_tool_processes(std::string_view tool);

}  // namespace tessary
