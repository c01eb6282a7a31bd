/*
 * The first resolve or reject reaches the sink and later ones are dropped; a responder destroyed
 * unanswered rejects.
 */
#include "core/page_call.hpp"

namespace tessary {

Responder::~Responder() {
  if (!settled_.load()) settle(false, "the command ended without an answer");
}

void Responder::settle(bool resolved, std::string payload) {
  bool expected = false;
  if (!settled_.compare_exchange_strong(expected, true)) return;  // answered already
  if (sink_) sink_(resolved, std::move(payload));
}

}  // namespace tessary
