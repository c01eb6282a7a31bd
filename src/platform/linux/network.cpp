/*
 * Sorts a failed connection's errno into ConnectionError kinds; anything besides ETIMEDOUT and
 * ECONNREFUSED becomes other.
 */
#include "platform/network.hpp"

#include <cerrno>

namespace tessary {

ConnectionError connection_error(long system_code) {
  switch (system_code) {
    case ETIMEDOUT:
      return ConnectionError::timed_out;
    case ECONNREFUSED:
      return ConnectionError::refused;
    default:
      return ConnectionError::other;
  }
}

}  // namespace tessary
