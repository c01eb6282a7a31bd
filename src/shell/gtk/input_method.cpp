/*
 * Chooses GTK's simple input context for this process only when nothing else has chosen a module:
 * no GTK_IM_MODULE or XMODIFIERS in the environment and no gtk-im-module setting. Only then is
 * GTK's default module looked up, and wants_simple_input_method decides from all four signals.
 */
#include "shell/gtk/input_method.hpp"

#include <gtk/gtk.h>

#include <string>

#include "shell/input_method.hpp"

namespace tessary {
namespace {

std::string variable(const char* name) {
  const char* value = g_getenv(name);
  // An unset variable reads as empty, the same as one set to empty text.
  return value ? value : "";
}

// GTK's choice, from a context of its own: the public API names the module
// once the context has made it.
std::string default_module() {
  GtkIMContext* context = gtk_im_multicontext_new();
  gtk_im_context_reset(context);
  const char* id = gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(context));
  std::string module = id ? id : "";
  g_object_unref(context);
  return module;
}

}  // namespace

void choose_input_method() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  InputMethodSignals signals{variable("GTK_IM_MODULE"), variable("XMODIFIERS"), "", ""};
  // Either environment variable being set ends the choice before the setting or the default module
  // is read.
  if (!signals.gtk_im_module.empty() || !signals.xmodifiers.empty()) return;
  gchar* setting = nullptr;
  g_object_get(settings, "gtk-im-module", &setting, nullptr);
  signals.gtk_im_module_setting = setting ? setting : "";
  g_free(setting);
  if (!signals.gtk_im_module_setting.empty()) return;
  signals.default_module = default_module();
  if (wants_simple_input_method(signals)) g_object_set(settings, "gtk-im-module", kSimpleInputMethod, nullptr);
}

}  // namespace tessary
