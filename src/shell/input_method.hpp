// Which input method the window's text fields use. GTK picks one for the
// locale when nothing is configured: for Korean, Japanese, Chinese and Thai
// that is XIM, which with no input-method server behind it (no XMODIFIERS)
// stops the web view's painting once a field has the focus. There the window
// takes GTK's own simple input context (dead keys and Ctrl+Shift+U still
// work); whatever the user configured, and any other module GTK would load
// (IBus, Fcitx, Wayland's), is left alone. The choice is made at start by
// shell/gtk/input_method.hpp.
#pragma once

#include <string>

namespace tessary {

// What GTK decides by, as GTK sees it at start.
struct InputMethodSignals {
  std::string gtk_im_module;          // the GTK_IM_MODULE variable
  std::string xmodifiers;             // the XMODIFIERS variable (an XIM server's name)
  std::string gtk_im_module_setting;  // GTK's gtk-im-module setting (XSETTINGS, settings.ini)
  std::string default_module;         // the module GTK would create for the locale
};

constexpr const char* kSimpleInputMethod = "gtk-im-context-simple";

// True when the window should use the simple input context instead of
// what GTK would pick.
bool wants_simple_input_method(const InputMethodSignals& signals);

}  // namespace tessary
