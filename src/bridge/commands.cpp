#include "bridge/commands.hpp"

#include <exception>

#include "core/runtime.hpp"
#include "core/text.hpp"

namespace tessary {
namespace {

constexpr CommandEntry kCommands[] = {
    {"detect_tools", run_detect_tools},
    {"load_settings", run_load_settings},
    {"load_saved_key", run_load_saved_key},
    {"forget_saved_key", run_forget_saved_key},
    {"restore_setup", run_restore_setup},
    {"inspect_mcp_connection", run_inspect_mcp_connection},
    {"verify_endpoint", run_verify_endpoint},
    {"apply_setup", run_apply_setup},
    {"connect_mcp", run_connect_mcp},
    {"inspect_running_processes", run_inspect_running_processes},
    {"stop_running_processes", run_stop_running_processes},
};

// A fault that escapes a command's work still answers the call, once.
void run_guarded(const CommandEntry& entry, PageCall& call) {
  try {
    entry.run(call);
  } catch (...) {
    call.responder->reject(panic_text(next_job_id(), std::current_exception()));
  }
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

bool dispatch_command(PageCall& call) {
  const CommandEntry* entry = nullptr;
  for (const auto& e : kCommands)
    if (e.name == call.command) entry = &e;
  if (!entry) return false;

  // Every command runs off the caller's thread: the shell's is the window's,
  // which must never wait on files, child processes, D-Bus or the network.
  auto task = std::make_shared<PageCall>(std::move(call));
  if (!task_pool().spawn([entry, task] { run_guarded(*entry, *task); }))
    task->responder->reject(cancelled_text(next_job_id()));
  return true;
}

bool command_handler(PageCall& call) { return dispatch_command(call); }

std::string command_not_found(std::string_view name) { return fill("Command {} not found", {name}); }

}  // namespace tessary
