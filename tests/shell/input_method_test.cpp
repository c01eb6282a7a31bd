/*
 * Checks when the shell asks for GTK's simple input context. That happens only when the first
 * three signals are empty and the module GTK would take is exactly "xim".
 */
#include "shell/input_method.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(InputMethod, SimpleContextOnlyWhereNothingIsConfiguredAndGtkWouldTakeXim) {
  const struct {
    const char* what;
    InputMethodSignals signals;
    bool simple;
  } kCases[] = {
      {"Korean desktop, no input method", {"", "", "", "xim"}, true},
      {"GTK_IM_MODULE set", {"ibus", "", "", "xim"}, false},
      {"GTK_IM_MODULE asks for XIM itself", {"xim", "", "", "xim"}, false},
      {"an XIM server named", {"", "@im=nimf", "", "xim"}, false},
      {"the desktop's gtk-im-module setting", {"", "", "fcitx", "xim"}, false},
      {"an IBus module GTK takes for the locale", {"", "", "", "ibus"}, false},
      {"Wayland's own input method", {"", "", "", "wayland"}, false},
      {"already the simple context (an English desktop)", {"", "", "", "gtk-im-context-simple"}, false},
      {"no module known", {"", "", "", ""}, false},
  };
  // The message names the failing case, since one loop runs them all.
  for (const auto& c : kCases) EXPECT_EQ(wants_simple_input_method(c.signals), c.simple) << c.what;
}

}  // namespace
}  // namespace tessary
