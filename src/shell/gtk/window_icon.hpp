// The product's icon for every window of the program, from the images built
// into it (desktop/icon.svg at each size), whether the program is installed
// or runs from its build folder.
#pragma once

namespace tessary {

// Sets GTK's default icon list; a missing image is reported on stderr and
// leaves the window without that size.
void set_default_window_icon();

}  // namespace tessary
