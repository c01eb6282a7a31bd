// How a failed configuration step reaches the user: the step's own error
// text goes only to the standard error stream (it may name paths or the
// writer's details), and the user gets one generic message.
#pragma once

#include <string>
#include <string_view>

#include "core/locale.hpp"

namespace tessary {

inline constexpr BilingualText kStepFailureMessage = {
    "도구 설정을 변경하지 못했습니다. 기존 설정을 확인한 뒤 다시 시도해 주세요.",
    "Could not update the tool settings. Check the existing configuration and try again.",
};

// Writes "{label} failed: {error}" to stderr and gives the generic message.
// Labels: "write Claude config", "remove Codex config", ...
std::string report_step_failure(bool english, std::string_view label, std::string_view error);

}  // namespace tessary
