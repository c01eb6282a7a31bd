/*
 * Checks that script dialog buttons are Korean only for a Korean page language.
 */
#include "shell/script_dialog.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// "ko" matches without regard to case, alone or before a region; "kok", a leading space or a lone
// "k" fall back to English.
TEST(ScriptDialog, ButtonsFollowThePageLanguage) {
  const struct {
    const char* lang;
    const char* accept;
    const char* cancel;
  } kCases[] = {
      {"ko", "확인", "취소"},  {"ko-KR", "확인", "취소"}, {"KO", "확인", "취소"},
      {"en", "OK", "Cancel"},  {"", "OK", "Cancel"},      {"kok", "OK", "Cancel"},  // Konkani
      {" ko", "OK", "Cancel"}, {"k", "OK", "Cancel"},
  };
  for (const auto& c : kCases) {
    auto labels = script_dialog_labels(c.lang);
    EXPECT_EQ(labels.accept, c.accept) << c.lang;
    EXPECT_EQ(labels.cancel, c.cancel) << c.lang;
  }
}

}  // namespace
}  // namespace tessary
