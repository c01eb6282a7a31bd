/*
 * Logs a failed step's label and error to standard error and hands the caller only the generic
 * bilingual message.
 */
#include "setup/step_failure.hpp"

#include <iostream>

#include "core/text.hpp"

namespace tessary {

std::string report_step_failure(bool english, std::string_view label, std::string_view error) {
  std::cerr << fill("{} failed: {}", {label, error}) << std::endl;
  return std::string(kStepFailureMessage.pick(english));
}

}  // namespace tessary
