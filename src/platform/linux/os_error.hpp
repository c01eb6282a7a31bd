// The Linux backends' text for an errno value.
#pragma once

#include <cstring>
#include <string>

namespace tessary::linux_backend {

// "No such file or directory (os error 2)".
inline std::string os_error_text(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tessary::linux_backend
