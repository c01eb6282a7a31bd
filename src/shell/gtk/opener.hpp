// Hands an address to the desktop's default handler for its scheme (the
// default browser for web addresses) through GIO: no shell, no command line.
#pragma once

#include <string>

#include "core/result.hpp"

namespace tessary {

Result<void> open_in_default_browser(const std::string& url);

}  // namespace tessary
