// Stopping exactly the tool processes the user approved, and none that the
// user has not seen: any other process of the tool stops the whole request.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "processes/running_process.hpp"

namespace tessary {

struct StopResult {
  std::vector<RunningProcess> remaining;  // the tool's processes at the last look
  std::vector<std::string> errors;        // "{name} (PID {pid})", in the order handled
  bool changed = false;                   // a process outside the approved list was seen
  bool operator==(const StopResult&) const = default;
};

// Compact JSON, keys remaining, errors, changed.
std::string serialize_stop_result(const StopResult& result);

// How long the stop watches after its last request, and how often it looks.
inline constexpr std::chrono::milliseconds kStopDeadline{5000};
inline constexpr std::chrono::milliseconds kStopPollInterval{150};

// What the stop does to the world, behind one seam for the tests.
class StopEffects {
 public:
  virtual ~StopEffects() = default;
  virtual Result<std::vector<RunningProcess>> inspect(std::string_view tool) = 0;
  // True when the process was asked to close: through its windows, or
  // when it owns none, as its terminal would.
  virtual bool request_close(const RunningProcess& process) = 0;
  // True when it was ended.
  virtual bool force_stop(const RunningProcess& process) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// Asks each approved process that still runs to close (or, with `force`,
// ends it), then watches until none is left or 5 seconds have passed. An
// inspection error ends the stop with its text.
Result<StopResult> stop_processes(std::string_view tool, const std::vector<RunningProcess>& approved, bool force,
                                  StopEffects& effects);

// The same with the system's processes, clock and sleep.
Result<StopResult> stop_running_processes(std::string_view tool, const std::vector<RunningProcess>& approved,
                                          bool force);

}  // namespace tessary
