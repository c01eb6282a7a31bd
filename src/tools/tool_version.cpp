/*
 * Turns a tool's "--version" output into a line, a three-part version, or a verdict against a
 * minimum. probe_tool_version and required_version_of both run the executable under run_captured
 * with the same time limit but different read limits. The first only takes first_version_line. The
 * second checks the output for UTF-8, then asks version_status, which rests on version_of_text,
 * before giving back the whole trimmed output.
 */
#include "tools/tool_version.hpp"

#include <cstdint>
#include <vector>

#include "core/text.hpp"
#include "tools/cli_command.hpp"

namespace tessary {

namespace {

// Enough for any version output; the line wanted is the first one.
constexpr size_t kProbeOutputLimit = 64 * 1024;
// Output that reaches exactly this size is treated as cut at the limit, so its last bytes may be
// half a character.
constexpr size_t kRequiredOutputLimit = 4096;

// parse_decimal after an optional "+".
std::optional<uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_decimal(text);
}

// Output cut at the read limit may end inside a character: that part is not
// the tool's fault and is dropped.
std::string_view without_cut_character(std::string_view text) {
  // At most three bytes back are looked at, the most a cut four-byte sequence can leave. Example:
  // text ending in E2 82 finds E2 at back 2, needs 3 and drops both bytes; a whole E2 82 AC has
  // need equal to back and is kept.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need > back) text.remove_suffix(back);
    break;
  }
  return text;
}

}  // namespace

std::optional<std::string> first_version_line(std::string_view output) {
  std::string text = to_valid_utf8(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // With no newline left, the rest is the last line and rest becomes empty, ending the loop;
    // only lines that ended in "\n" lose a trailing "\r".
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty()) return std::string(line);
  }
  return std::nullopt;
}

std::optional<std::string> probe_tool_version(const std::string& path) {
  auto run = run_captured(build_cli_command(path, {"--version"}), kVersionTimeoutSeconds, kProbeOutputLimit);
  if (!run || run->status != CapturedRun::Status::Finished || run->exit_code != 0) return std::nullopt;
  return first_version_line(run->output);
}

std::optional<ToolVersion> version_of_text(std::string_view output) {
  std::string text = to_valid_utf8(output);
  std::string_view rest = text;
  while (size_t n = unicode_space_at(rest)) rest.remove_prefix(n);
  size_t end = 0;
  while (end < rest.size() && !unicode_space_at(rest.substr(end))) ++end;
  std::string_view word = rest.substr(0, end);
  if (word.empty()) return std::nullopt;
  while (!word.empty() && word.front() == 'v') word.remove_prefix(1);

  std::vector<uint64_t> parts;
  for (;;) {
    size_t dot = word.find('.');
    auto part = parse_u64(word.substr(0, dot));
    if (!part) return std::nullopt;
    parts.push_back(*part);
    if (dot == std::string_view::npos) break;
    word.remove_prefix(dot + 1);
  }
  if (parts.size() != 3) return std::nullopt;
  return ToolVersion{parts[0], parts[1], parts[2]};
}

VersionStatus version_status(std::string_view output, const ToolVersion& minimum) {
  auto version = version_of_text(output);
  if (!version) return VersionStatus::Undetermined;
  // std::array compares element by element, so 1.10.0 counts as at least 1.9.9.
  return *version >= minimum ? VersionStatus::Ok : VersionStatus::TooOld;
}

Result<std::optional<std::string>> required_version_of(const std::optional<std::string>& path,
                                                       const ToolVersion& minimum, std::string_view too_old) {
  if (!path) return std::optional<std::string>();
  auto run = run_captured(build_cli_command(*path, {"--version"}), kVersionTimeoutSeconds, kRequiredOutputLimit);
  // Only a failure of run_captured itself becomes an error; a tool that starts but runs too long
  // or exits non-zero gives nothing.
  if (!run) return std::move(run).take_error();
  if (run->status != CapturedRun::Status::Finished || run->exit_code != 0) return std::optional<std::string>();
  std::string_view output = run->output;
  if (output.size() == kRequiredOutputLimit) output = without_cut_character(output);
  if (!is_valid_utf8(output)) return err("stream did not contain valid UTF-8");
  switch (version_status(output, minimum)) {
    case VersionStatus::TooOld:
      return err(std::string(too_old));
    case VersionStatus::Undetermined:
      return std::optional<std::string>();
    case VersionStatus::Ok:
      break;
  }
  return std::optional<std::string>(std::string(trim_unicode_space(output)));
}

}  // namespace tessary
