// The desktop app: one window holding the embedded page, with the page's
// calls handed to the command table. Returns only by ending the process.
#pragma once

namespace tessary {

[[noreturn]] void run_app(int argc, char** argv);

}  // namespace tessary
