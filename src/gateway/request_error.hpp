// The messages a failed gateway request gets instead of the HTTP client's
// own error text (which may carry host names and is not worded for the
// user), one per kind.
#pragma once

#include <string>

namespace tessary {

// What a request that got no HTTP answer ran into, as the transport's own
// error codes tell it.
enum class RequestErrorKind { timeout, tls, dns, refused, network };

// The user's message for the failure, English or Korean.
std::string request_error_text(RequestErrorKind kind, bool english);

}  // namespace tessary
