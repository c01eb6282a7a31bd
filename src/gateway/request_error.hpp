// The five messages a failed gateway request gets instead of the HTTP
// client's own error text (which may carry host names and is not worded for
// the user).
#pragma once

#include <string>
#include <vector>

namespace tessary {

// A request that got no HTTP answer, as the transport reports it.
struct RequestFailure {
  // The connect or whole-request time-out elapsed, or the connection layer
  // reported a time-out.
  bool timed_out = false;
  // The messages of the failure's causes, outermost first (the top-level
  // error's own message is not among them). Fixed texts, never a host name.
  std::vector<std::string> causes;
};

// The user's message for the failure, English or Korean: time-out first;
// then the lower-cased cause messages, each followed by a space, are searched
// for "certificate"/"cert"/"tls", then "dns"/"resolve"/"lookup", then
// "refused"; anything else is a network failure.
std::string classify_request_error(const RequestFailure& failure, bool english);

}  // namespace tessary
