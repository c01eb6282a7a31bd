// The version readers, on any output a tool may print. The first line is
// valid UTF-8, one line, trimmed, and reads as itself; there is none only when
// the output is all white space. A version's status depends on the first
// word alone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "core/text.hpp"
#include "tools/tool_version.hpp"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  const std::string valid = to_valid_utf8(output);
  const bool blank = trim_unicode_space(valid).empty();

  auto line = first_version_line(output);
  FUZZ_CHECK(line.has_value() == !blank);
  if (line) {
    FUZZ_CHECK(is_valid_utf8(*line) && line->find('\n') == std::string::npos);
    FUZZ_CHECK(!line->empty() && trim_unicode_space(*line) == *line);
    FUZZ_CHECK(first_version_line(*line) == line);
  }

  const ToolVersion minimum{2, 1, 251};
  const VersionStatus status = version_status(output, minimum);
  if (blank) {
    FUZZ_CHECK(status == VersionStatus::Undetermined);
  } else {
    FUZZ_CHECK(version_status(" \t\n" + valid, minimum) == status);
    FUZZ_CHECK(version_status(valid + " 2.1.251 (Claude Code)", minimum) == status);
  }
  return 0;
}
