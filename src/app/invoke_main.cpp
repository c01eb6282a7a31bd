// tessary-invoke COMMAND [ARGS_JSON]: sends one call through the same
// dispatcher as the app, waits for its answer and prints it as one JSON
// value: the answer (exit 0) or the rejection text as a JSON string (exit 1).
// Its own usage errors exit 2.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "bridge/commands.hpp"
#include "core/json_out.hpp"

namespace {

[[noreturn]] void finish(int code) {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(code);  // pool threads may still be parked; never run static destructors under them
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessary;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: tessary-invoke COMMAND [ARGS_JSON]\n";
    finish(2);
  }
  auto args = parse_arg_json(argc == 3 ? argv[2] : "{}");
  if (!args) {
    std::cerr << "tessary-invoke: ARGS_JSON is not JSON: " << args.error() << "\n";
    finish(2);
  }

  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::pair<bool, std::string>> answer;
  PageCall call;
  call.command = argv[1];
  call.args = std::make_shared<const ArgValue>(std::move(args).value());
  call.responder = std::make_shared<Responder>([&](bool resolved, std::string payload) {
    std::lock_guard lock(mutex);
    answer.emplace(resolved, std::move(payload));
    done.notify_all();
  });

  // A name no one takes is rejected here, as the shell does.
  if (!command_handler(call)) call.responder->reject(command_not_found(call.command));
  call = PageCall{};  // the task holds its own copy

  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return answer.has_value(); });
  if (answer->first) {
    std::cout << answer->second << "\n";
    finish(0);
  }
  std::cout << json_string(answer->second) << "\n";
  finish(1);
}
