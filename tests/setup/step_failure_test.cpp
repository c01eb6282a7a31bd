/*
 * Checks that report_step_failure splits one failure two ways: standard error gets a single line
 * made of the step label, "failed: " and the raw error, while the caller gets back only a generic
 * message chosen by the english flag, so the path in the error is never part of what is shown.
 */
#include "setup/step_failure.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(ReportStepFailure, StderrGetsLabelAndErrorUserGetsGenericMessage) {
  struct Case {
    bool english;
    const char* message;
  } cases[] = {
      {true, "Could not update the tool settings. Check the existing configuration and try again."},
      {false, "도구 설정을 변경하지 못했습니다. 기존 설정을 확인한 뒤 다시 시도해 주세요."},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // The same label and error are used for both languages, so the stderr line is expected to be
    // identical in each pass and only the returned text changes.
    std::string shown = report_step_failure(c.english, "write Claude config",
                                            "/home/u/.claude/settings.json 쓰기 실패");
    std::string line = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(line, "write Claude config failed: /home/u/.claude/settings.json 쓰기 실패\n");
  }
}

}  // namespace
}  // namespace tessary
