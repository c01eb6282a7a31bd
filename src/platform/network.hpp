// What the system says of a connection that failed, in the platform's own
// terms: libcurl hands on the socket's error code (CURLINFO_OS_ERRNO) as the
// system gave it.
#pragma once

namespace tessary {

enum class ConnectionError {
  other,      // any other code, or none
  timed_out,  // the peer never answered (ETIMEDOUT, WSAETIMEDOUT)
  refused,    // nothing listens at the address (ECONNREFUSED, WSAECONNREFUSED)
};

ConnectionError connection_error(long system_code);

}  // namespace tessary
