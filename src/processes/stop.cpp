/*
 * Stops a tool's processes only while every process it sees is one the caller approved. It takes a
 * first snapshot, takes a fresh one before each close or forced end, and then polls until none is
 * left or the deadline passes. An unapproved process at any look ends the call at once, with
 * changed set and that snapshot as remaining. A failed request is recorded in errors and the loop
 * goes on. All contact with the system goes through StopEffects, and stop_running_processes passes
 * in the single static system instance.
 */
#include "processes/stop.hpp"

#include <thread>

#include "core/json_out.hpp"
#include "core/text.hpp"
#include "platform/process_stop.hpp"
#include "processes/inspect.hpp"

namespace tessary {

namespace {

// True when each process in snapshot is in approved. An empty snapshot passes, and approved
// entries that are not running are ignored.
bool all_approved(const std::vector<RunningProcess>& snapshot, const std::vector<RunningProcess>& approved) {
  for (const auto& p : snapshot)
    if (!contains_process(p, approved)) return false;
  return true;
}

class SystemStopEffects final : public StopEffects {
 public:
  Result<std::vector<RunningProcess>> inspect(std::string_view tool) override { return inspect_tool_processes(tool); }
  // A tool in a terminal owns no window: it is asked to end instead.
  bool request_close(const RunningProcess& p) override {
    return request_window_close(p.pid) || request_end(p.pid, p.startedAt);
  }
  bool force_stop(const RunningProcess& p) override { return tessary::force_stop(p.pid, p.startedAt); }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The system's own: fresh snapshots, the polite close, the forced end.
StopEffects& system_stop_effects() {
  static SystemStopEffects effects;
  return effects;
}

}  // namespace

std::string serialize_stop_result(const StopResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("remaining").begin_array();
  for (const auto& p : result.remaining) write_running_process(out, p);
  out.end_array();
  out.key("errors").strings(result.errors);
  out.key("changed").boolean(result.changed);
  out.end_object();
  return out.take();
}

Result<StopResult> stop_processes(std::string_view tool, const std::vector<RunningProcess>& approved, bool force,
                                  StopEffects& effects) {
  auto first = effects.inspect(tool);
  if (!first) return std::move(first).take_error();
  // The check comes before any request, so an unapproved process means nothing is touched and
  // errors stays empty.
  if (!all_approved(*first, approved)) return StopResult{std::move(first).value(), {}, true};

  std::vector<std::string> errors;
  for (const auto& target : *first) {
    // A fresh look before each target catches a process that started after the previous request.
    auto fresh = effects.inspect(tool);
    if (!fresh) return std::move(fresh).take_error();
    if (!all_approved(*fresh, approved)) return StopResult{std::move(fresh).value(), std::move(errors), true};
    if (!contains_process(target, *fresh)) continue;  // ended meanwhile
    bool done = force ? effects.force_stop(target) : effects.request_close(target);
    if (!done) errors.push_back(fill("{} (PID {})", {target.name, std::to_string(target.pid)}));
  }

  // The deadline counts from after the last request. With a clock that does not move during
  // inspections, looks fall at 0, 150, …, 4950 ms, and a last one at 5100 ms returns whatever
  // remains.
  auto deadline = effects.now() + kStopDeadline;
  for (;;) {
    auto fresh = effects.inspect(tool);
    if (!fresh) return std::move(fresh).take_error();
    if (!all_approved(*fresh, approved)) return StopResult{std::move(fresh).value(), std::move(errors), true};
    // Running out of time is not an error: changed stays false, and the processes still running
    // are returned in remaining.
    if (fresh->empty() || effects.now() >= deadline)
      return StopResult{std::move(fresh).value(), std::move(errors), false};
    effects.sleep(kStopPollInterval);
  }
}

Result<StopResult> stop_running_processes(std::string_view tool, const std::vector<RunningProcess>& approved,
                                          bool force) {
  return stop_processes(tool, approved, force, system_stop_effects());
}

}  // namespace tessary
