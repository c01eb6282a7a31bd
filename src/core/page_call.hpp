// One call from the page: the command name, its arguments and the responder
// that settles the page's promise exactly once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/args.hpp"

namespace tessary {

class Responder {
 public:
  // Delivers the outcome: `resolved` with JSON text, or rejected with one
  // text. The creator of the call decides on which thread it runs (the shell
  // hands it to the thread that owns the page).
  using Sink = std::function<void(bool resolved, std::string payload)>;

  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // A call that nobody answered still settles, so the page never waits forever.
  ~Responder();

  void resolve(std::string json) { settle(true, std::move(json)); }
  void reject(std::string text) { settle(false, std::move(text)); }

 private:
  void settle(bool resolved, std::string payload);
  Sink sink_;
  std::atomic<bool> settled_{false};
};

struct PageCall {
  std::string command;
  // The argument object as sent; null when the page sent none.
  std::shared_ptr<const ArgValue> args;
  std::shared_ptr<Responder> responder;

  CommandArgs arguments() const { return CommandArgs(command, args.get()); }
};

}  // namespace tessary
