// The five messages a failed gateway request gets instead of the HTTP
// client's own error text (which may carry host names and is not worded for
// the user).
#pragma once

#include <string>
#include <vector>

namespace tessary {

// What a request that got no HTTP answer ran into, as the transport's own
// error codes tell it.
enum class RequestErrorKind { timeout, tls, dns, refused, network };

// A request that got no HTTP answer, as the transport reports it.
struct RequestFailure {
  RequestErrorKind kind = RequestErrorKind::network;
  // What happened, outermost first, for a developer: fixed texts, never a
  // host name. The kind alone decides the user's message.
  std::vector<std::string> causes;
};

// The user's message for the failure, English or Korean.
std::string request_error_text(const RequestFailure& failure, bool english);

}  // namespace tessary
