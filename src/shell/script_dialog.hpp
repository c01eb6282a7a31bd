// The page's alert, confirm and prompt boxes, shown as the app's own: a
// dialog on the window, titled as the window, with buttons in the page's
// language (the document's lang, which the shell's script world reports).
#pragma once

#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace tessary {

struct ScriptDialogLabels {
  std::string_view accept;
  std::string_view cancel;
};

// Korean for a document language whose primary tag is "ko" ("ko", "ko-KR",
// any case), English for any other or none.
ScriptDialogLabels script_dialog_labels(std::string_view page_language);

// Shows the dialog over `window` and answers WebKit when the user has
// chosen; false for the kinds left to WebKit (the before-unload prompt,
// which this page never asks).
bool present_script_dialog(GtkWindow* window, WebKitScriptDialog* dialog, std::string_view page_language);

}  // namespace tessary
