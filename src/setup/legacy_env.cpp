/*
 * Deletes per-user environment variables through a UserEnvironment key and turns the outcome into
 * localized notes. clean_user_environment opens the key and reads every listed name first. It then
 * deletes each present one, either unconditionally or only when its value equals an accepted
 * value, and sorts the names into applied, skipped and failed. It broadcasts a change once if
 * anything was deleted. legacy_cleanup_notes adds one note per nonempty group, or a single failure
 * note when the key did not open. The two public entry points differ only in whether accepted
 * values are passed.
 */
#include "setup/legacy_env.hpp"

#include <algorithm>
#include <iostream>

#include "core/locale.hpp"
#include "core/text.hpp"

namespace tessary {
namespace {

// Byte size of the first query buffer; larger values are fetched by growing and querying again.
constexpr uint32_t kFirstBuffer = 2048;

constexpr BilingualText kCleanupFailedNote = {"이전 버전 환경변수 정리에 실패했습니다.",
                                              "Could not clean up legacy environment variables."};
constexpr BilingualText kRemovedNote = {"이전 버전 환경변수 {}도 함께 제거했습니다.",
                                        "Also removed legacy environment variables: {}."};
constexpr BilingualText kNewTerminalNote = {
    "현재 세션에는 이전 값이 남아 있을 수 있으니 새 터미널/세션을 열어 CLI를 시작하세요.",
    "Previous values may remain in the current session. Open a new terminal or session before starting the CLI."};
constexpr BilingualText kSkippedNote = {
    "이전 버전 환경변수 {}는 현재 저장된 Tessary 값과 일치하지 않거나 확인할 수 없어 제거하지 않았습니다.",
    "Legacy environment variables were not removed because their values could not be confirmed as "
    "Tessary-owned: {}."};
constexpr BilingualText kFailedNote = {"이전 버전 환경변수 정리 실패: {}",
                                       "Could not clean up these legacy environment variables: {}."};

// Each byte becomes one unit unchanged, which matches UTF-16 only for ASCII names.
std::u16string to_utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// UTF-16LE units to UTF-8, an unpaired surrogate becoming U+FFFD.
std::u32string decode_utf16(const uint8_t* data, size_t units) {
  std::u32string out;
  // Units are little-endian: low byte first, then high byte shifted by 8.
  auto unit = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  for (size_t i = 0; i < units; ++i) {
    char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are
      // consumed.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A high surrogate at the end or without a following low one, and any stray low surrogate,
      // each become one U+FFFD.
      out.push_back(0xFFFD);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // Example: {"A", "B"} gives "A, B"; an empty list gives "".
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

void write_json(JsonOut& out, const EnvCleanupReport& report) {
  out.begin_object()
      .key("applied")
      .strings(report.applied)
      .key("skipped")
      .strings(report.skipped)
      .key("failed")
      .strings(report.failed)
      .key("target")
      .string(report.target)
      .end_object();
}

std::optional<std::string> read_registry_string(UserEnvironmentKey& key, std::string_view name) {
  std::u16string wide = to_utf16(name);
  std::vector<uint8_t> buffer(kFirstBuffer);
  uint32_t type = 0;
  uint32_t size = static_cast<uint32_t>(buffer.size());
  uint32_t code = key.query(wide, type, buffer.data(), size);
  // After a kErrorMoreData reply, `size` holds the byte count the value needs.
  while (code == kErrorMoreData) {
    // Grow to what it asked for, and always by something, so this ends.
    buffer.resize(std::max<size_t>(size, buffer.size() + 2));
    size = static_cast<uint32_t>(buffer.size());
    code = key.query(wide, type, buffer.data(), size);
  }
  // Any other failure, including a missing name, reads as absent.
  if (code != kErrorSuccess) return std::nullopt;
  // Non-text types such as numbers are treated as absent.
  if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz) return std::nullopt;
  // The min keeps decoding inside the buffer if `size` reports more than it holds; an odd trailing
  // byte is dropped by the halving.
  std::u32string text = decode_utf16(buffer.data(), std::min<size_t>(size, buffer.size()) / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  std::string out;
  // Trailing NULs are already gone, so for REG_MULTI_SZ only the separators remain and become
  // newlines: "a\0b\0\0" reads as "a\nb". In other types an inner NUL stays as code point 0.
  for (char32_t c : text) append_utf8(out, c == 0 && type == kRegMultiSz ? U'\n' : c);
  return out;
}

namespace {

// Without `accepted` every listed variable present is deleted. Fails only
// when the key does not open ("레지스트리 열기 실패: {}").
Result<EnvCleanupReport> clean_user_environment(EnvNames names, const std::optional<AcceptedValues>& accepted,
                                                UserEnvironment& env) {
  auto key = env.open();
  // This is the only failure; the Korean text wraps the key's own error.
  if (!key) return err(fill("레지스트리 열기 실패: {}", {key.error()}));

  std::vector<std::optional<std::string>> present;
  // All values are read before any deletion, so a deletion cannot change what a later name reads.
  for (auto name : names) present.push_back(read_registry_string(**key, name));

  EnvCleanupReport report;
  for (size_t i = 0; i < names.size(); ++i) {
    // Absent or unreadable names land in none of the three lists.
    if (!present[i]) continue;
    std::string name(names[i]);
    if (accepted) {
      auto list = accepted->find(name);
      bool ours = false;
      if (list != accepted->end())
        for (const auto& v : list->second) ours = ours || v == *present[i];
      if (!ours) {
        report.skipped.push_back(name);
        continue;
      }
    }
    // Any status other than kErrorSuccess from the removal files the name under `failed`.
    if ((*key)->remove(to_utf16(name)) == kErrorSuccess)
      report.applied.push_back(name);
    else
      report.failed.push_back(name);
  }
  // Other processes are notified only when something was actually deleted.
  if (!report.applied.empty()) env.broadcast_change();
  return report;
}

// The report (none when the key did not open), with its notes appended.
std::optional<EnvCleanupReport> legacy_cleanup_notes(Result<EnvCleanupReport> result, std::vector<std::string>& notes,
                                                     bool english) {
  if (!result) {
    // The raw Korean error goes only to stderr; the user's notes get the generic message.
    std::cerr << "legacy environment cleanup failed: " << result.error() << "\n";
    notes.emplace_back(kCleanupFailedNote.pick(english));
    return std::nullopt;
  }
  const EnvCleanupReport& r = *result;
  if (!r.applied.empty()) {
    // The new-terminal note follows only a real deletion, since open sessions may keep the old
    // values.
    notes.push_back(fill(kRemovedNote.pick(english), {joined(r.applied)}));
    notes.emplace_back(kNewTerminalNote.pick(english));
  }
  if (!r.skipped.empty()) notes.push_back(fill(kSkippedNote.pick(english), {joined(r.skipped)}));
  if (!r.failed.empty()) notes.push_back(fill(kFailedNote.pick(english), {joined(r.failed)}));
  // A report with all lists empty is still returned, and it adds no notes.
  return std::move(result).value();
}

}  // namespace

std::optional<EnvCleanupReport> cleanup_legacy_env(EnvNames names, const AcceptedValues& accepted,
                                                   std::vector<std::string>& notes, bool english,
                                                   UserEnvironment& env) {
  return legacy_cleanup_notes(clean_user_environment(names, accepted, env), notes, english);
}

std::optional<EnvCleanupReport> remove_legacy_env(EnvNames names, std::vector<std::string>& notes, bool english,
                                                  UserEnvironment& env) {
  // Passing no accepted values deletes every listed variable that is present, whatever its value.
  return legacy_cleanup_notes(clean_user_environment(names, std::nullopt, env), notes, english);
}

}  // namespace tessary
