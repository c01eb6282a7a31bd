// The page's script boxes (shell/script_dialog.hpp) as GTK dialogs.
#pragma once

#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace tessary {

// Shows the dialog over `window` and answers WebKit when the user has
// chosen; false for the kinds left to WebKit (the before-unload prompt,
// which this page never asks).
bool present_script_dialog(GtkWindow* window, WebKitScriptDialog* dialog, std::string_view page_language);

}  // namespace tessary
