/*
 * Filters one process snapshot down to a tool's processes owned by the same user as this process,
 * classifying each by its executable path and arguments. inspect_tool_processes feeds it a live
 * snapshot and the own pid.
 */
#include "processes/inspect.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "processes/classify.hpp"

namespace tessary {

Result<std::vector<RunningProcess>> select_tool_processes(std::string_view tool,
                                                          const std::vector<ProcessEntry>& snapshot, uint32_t own_pid) {
  if (!is_known_tool(tool)) return err("Unknown tool");
  const ProcessEntry* own = nullptr;
  for (const auto& p : snapshot)
    if (p.pid == own_pid) own = &p;
  if (!own || !own->owner) return err("Cannot determine current process owner");

  std::vector<RunningProcess> found;
  for (const auto& p : snapshot) {
    if (p.pid == own_pid) continue;
    bool usable_path = p.executable && is_valid_utf8(*p.executable);
    // Without a readable UTF-8 path, the image name is classified with no arguments, so a match is
    // still seen and ends in an error below.
    auto match = usable_path ? classify_process(*p.executable, p.args, tool) : classify_process(p.image_name, {}, tool);
    if (!match) continue;
    if (!p.owner) return err("Cannot determine tool process owner");
    // Processes of other users are skipped before the path is required, so only this user's
    // matches can fail the call.
    if (*p.owner != *own->owner) continue;
    if (!usable_path) return err("Cannot inspect a running tool executable");
    found.push_back(
        {match->program, std::string(display_name(match->program)), p.pid, p.started_at, *p.executable, match->isApp});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return found;
}

Result<std::vector<RunningProcess>> inspect_tool_processes(std::string_view tool) {
  if (!is_known_tool(tool)) return err("Unknown tool");
  return select_tool_processes(tool, snapshot_processes(), current_process_id());
}

}  // namespace tessary
