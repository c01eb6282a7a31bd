// Sends one call through the dispatcher the way the shell does and waits for
// its single answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "bridge/commands.hpp"

namespace tessary::testing {

// A settles count of 0 marks a call that timed out, and 1 marks a fixture error as well as a real
// answer.
struct Answer {
  bool resolved = false;
  std::string payload;  // JSON text when resolved, the rejection text otherwise
  int settles = 0;
};

// Works for any command the dispatcher knows; unknown names are rejected with command_not_found,
// as the shell does. It blocks until the responder runs or 120 seconds pass.
inline Answer call_command(const std::string& command, const std::string& args_json = "{}") {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    Answer answer;
  };
  // On the heap because the responder may run on a dispatcher thread after this function has
  // returned on a timeout.
  auto shared = std::make_shared<Shared>();
  PageCall call;
  call.command = command;
  auto args = parse_arg_json(args_json);
  if (!args) return {false, "test fixture: bad JSON " + args_json, 1};
  call.args = std::make_shared<const ArgValue>(std::move(args).value());
  call.responder = std::make_shared<Responder>([shared](bool resolved, std::string payload) {
    std::lock_guard lock(shared->mutex);
    shared->answer.resolved = resolved;
    shared->answer.payload = std::move(payload);
    ++shared->answer.settles;
    shared->done.notify_all();
  });
  // A false return means no table entry, so the rejection is made here on the calling thread.
  if (!dispatch_command(call)) call.responder->reject(command_not_found(call.command));
  // Drops this function's references to the arguments and the responder before waiting.
  call = PageCall{};
  std::unique_lock lock(shared->mutex);
  // The predicate guards against spurious wakeups and against an answer that came before the wait
  // began.
  if (!shared->done.wait_for(lock, std::chrono::seconds(120), [&] { return shared->answer.settles > 0; }))
    return {false, "test fixture: no answer within 120 s", 0};
  return shared->answer;
}

}  // namespace tessary::testing
