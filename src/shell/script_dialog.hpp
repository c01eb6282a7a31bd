// The page's alert, confirm and prompt boxes, shown as the app's own: a
// dialog on the window, titled as the window, with buttons in the page's
// language (the document's lang, which the shell's script world reports).
// The toolkit's folder shows them (shell/gtk/script_dialog.hpp).
#pragma once

#include <string_view>

namespace tessary {

struct ScriptDialogLabels {
  std::string_view accept;
  std::string_view cancel;
};

// Korean for a document language whose primary tag is "ko" ("ko", "ko-KR",
// any case), English for any other or none.
ScriptDialogLabels script_dialog_labels(std::string_view page_language);

}  // namespace tessary
