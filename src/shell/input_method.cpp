/*
 * Takes GTK's simple input context only when nothing is configured and GTK would otherwise fall
 * back to XIM.
 */
#include "shell/input_method.hpp"

namespace tessary {

bool wants_simple_input_method(const InputMethodSignals& signals) {
  return signals.gtk_im_module.empty() && signals.xmodifiers.empty() && signals.gtk_im_module_setting.empty() &&
         signals.default_module == "xim";
}

}  // namespace tessary
