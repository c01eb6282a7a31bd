// The input method choice (shell/input_method.hpp), made on GTK.
#pragma once

namespace tessary {

// After gtk_init: reads the signals and, when wanted, sets the simple input
// context as this process's gtk-im-module setting (the environment, which
// the tools and the browser the app starts inherit, stays as it was).
void choose_input_method();

}  // namespace tessary
