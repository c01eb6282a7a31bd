/*
 * Picks the dialog button labels from the document language's primary tag: English when
 * locale_is_english accepts it, Korean otherwise.
 */
#include "shell/script_dialog.hpp"

#include "core/locale.hpp"

namespace tessary {
namespace {

constexpr ScriptDialogLabels kKorean{"확인", "취소"};
constexpr ScriptDialogLabels kEnglish{"OK", "Cancel"};

}  // namespace

ScriptDialogLabels script_dialog_labels(std::string_view page_language) {
  // Only the part before the first '-' is tested, so "en-GB" is judged as "en".
  return locale_is_english(page_language.substr(0, page_language.find('-'))) ? kEnglish : kKorean;
}

}  // namespace tessary
