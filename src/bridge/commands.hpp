// The command table: the commands the page may call, and the
// dispatcher that runs each call on a task thread and answers it exactly once.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/page_call.hpp"

namespace tessary {

struct CommandEntry {
  std::string_view name;
  void (*run)(PageCall& call);  // decodes the arguments, works, answers
};

std::span<const CommandEntry> command_table();

// Takes the call when its name is in the table (exact, case-sensitive) and
// returns true; the call is then consumed and answered exactly once, from
// a task thread. A name outside the table leaves the call untouched and
// returns false.
bool dispatch_command(PageCall& call);

// The one handler the shell installs for page calls.
bool command_handler(PageCall& call);

// What the shell answers for a name that no one took.
std::string command_not_found(std::string_view name);

// Each command's wrapper (bridge/commands/).
void run_detect_tools(PageCall& call);
void run_load_settings(PageCall& call);
void run_load_saved_key(PageCall& call);
void run_forget_saved_key(PageCall& call);
void run_restore_setup(PageCall& call);
void run_inspect_mcp_connection(PageCall& call);
void run_verify_endpoint(PageCall& call);
void run_apply_setup(PageCall& call);
void run_connect_mcp(PageCall& call);
void run_inspect_running_processes(PageCall& call);
void run_stop_running_processes(PageCall& call);

}  // namespace tessary
