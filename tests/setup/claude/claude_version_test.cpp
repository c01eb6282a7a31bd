// Claude Code's version check: 2.1.251 or later reads the model picker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/claude/claude_step.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

using testing::TempDir;
using testing::write_script;
using Clock = std::chrono::steady_clock;

// Only the first whitespace-separated word counts, after leading blanks. Any number of lowercase v
// may precede it, and each of its three dot-separated numbers may carry one plus sign and must fit
// in 64 bits. Anything else in the word, or a missing or fourth part, makes the status
// Undetermined. A readable version is compared with 2.1.251 part by part, so 2.2.0 passes although
// its last part is smaller.
TEST(ClaudeVersionStatus, Table) {
  using S = VersionStatus;
  const struct {
    const char* output;
    S status;
  } cases[] = {
      {"2.1.251 (Claude Code)\n", S::Ok},
      {"v2.1.251", S::Ok},
      {"vvv2.1.251", S::Ok},
      {"  \n2.1.251\n", S::Ok},
      {"2.1.250", S::TooOld},
      {"2.0.999", S::TooOld},
      {"1.99.999", S::TooOld},
      {"0.0.0", S::TooOld},
      {"2.2.0", S::Ok},
      {"3.0.0", S::Ok},
      {"2.1.348 (Claude Code)", S::Ok},
      {"2.1", S::Undetermined},
      {"2.1.251.1", S::Undetermined},
      {"2.1.251-beta", S::Undetermined},
      {"V2.1.251", S::Undetermined},
      {"+2.1.251 (Claude Code)", S::Ok},
      {"v+2.1.251", S::Ok},
      {"2.+1.+251", S::Ok},
      {"+2.1.250", S::TooOld},
      {"++2.1.251", S::Undetermined},
      {"+v2.1.251", S::Undetermined},
      {"2.1.+", S::Undetermined},
      {"-2.1.251", S::Undetermined},
      {"2..251", S::Undetermined},
      {"2.1.99999999999999999999", S::Undetermined},  // beyond 64 bits
      {"2.1.18446744073709551615", S::Ok},
      {"Claude Code 2.1.251", S::Undetermined},
      {"", S::Undetermined},
      {" \t\n", S::Undetermined},
      {"2.1.251\xe2\x80\x83(x)", S::Ok},  // U+2003 ends the word
  };
  for (const auto& c : cases)
    EXPECT_EQ(claude_version_status(c.output), c.status) << ::testing::PrintToString(c.output);
}

TEST(ClaudeCodeVersion, Outcomes) {
  TempDir t;
  // The 8-byte prefix '2.1.300 ' plus 4083 x fills 4091 bytes. The first three-byte character then
  // takes bytes 4092 to 4094 and the second 4095 to 4097, straddling byte 4096; the expected text
  // keeps only the first.
  std::string cut_output(4091 - 8, 'x');
  const struct {
    const char* name;
    std::string body;
    // In these cases only a too-old version and output that is not UTF-8 are errors; a failed or
    // killed run and unreadable output give an empty optional instead.
    Result<std::optional<std::string>> expected;
  } cases[] = {
      {"ok", "printf '  2.1.251 (Claude Code)\\n\\n'", std::optional<std::string>("2.1.251 (Claude Code)")},
      {"v", "echo v2.2.0", std::optional<std::string>("v2.2.0")},
      {"old", "echo 2.1.250", err(std::string(kClaudeTooOld))},
      {"short", "echo 2.1", std::optional<std::string>()},
      {"empty", "true", std::optional<std::string>()},
      {"exit1", "echo 2.1.300; exit 1", std::optional<std::string>()},
      {"signal", "echo 2.1.300; kill -9 $$", std::optional<std::string>()},
      {"badutf8", "printf '2.1.300 \\377\\n'", err("stream did not contain valid UTF-8")},
      // Cut at 4096 bytes inside a three-byte character: the rest is read.
      {"cut", "printf '2.1.300 " + cut_output + "\\342\\202\\254\\342\\202\\254'",
       std::optional<std::string>("2.1.300 " + cut_output + "\xe2\x82\xac")},
  };
  for (const auto& c : cases) {
    write_script(t / c.name, c.body);
    auto r = claude_code_version_of((t / c.name).string());
    ASSERT_EQ(r.ok(), c.expected.ok()) << c.name << (r.ok() ? "" : r.error());
    if (r.ok())
      EXPECT_EQ(*r, *c.expected) << c.name;
    else
      EXPECT_EQ(r.error(), c.expected.error()) << c.name;
  }
  // No program path and a path to a missing file both succeed with no version rather than failing.
  auto none = claude_code_version_of(std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
  auto missing = claude_code_version_of((t / "missing").string());
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, std::nullopt);
}

TEST(ClaudeCodeVersion, StillRunningAfterFiveSecondsGivesNothing) {
  TempDir t;
  write_script(t / "slow", "echo 2.1.300; exec sleep 60");
  auto start = Clock::now();
  auto r = claude_code_version_of((t / "slow").string());
  // The script has already printed a valid version, yet the result is empty: the call stops
  // waiting well inside this 8-second bound and drops what was printed.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, std::nullopt);
}

// PATH and HOME as they were, for the tests that run after.
class KeptSearch {
 public:
  KeptSearch() {
    for (const char* name : {"PATH", "HOME"})
      if (const char* v = std::getenv(name)) kept_.emplace_back(name, v);
  }
  ~KeptSearch() {
    // PATH is cleared first so that it ends unset again when it was unset at construction; a
    // recorded value is then put back over it.
    unsetenv("PATH");
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> kept_;
};

TEST(ClaudeCodeVersion, FoundThroughTheSearch) {
  KeptSearch kept;
  TempDir t;
  write_script(t / "home/.local/bin/claude", "echo '2.1.348 (Claude Code)'");
  // With PATH unset, the only claude program present is the script under HOME/.local/bin, so
  // success shows the search looks there too.
  unsetenv("PATH");
  setenv("HOME", (t / "home").c_str(), 1);
  auto r = claude_code_version();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "2.1.348 (Claude Code)");
}

}  // namespace
}  // namespace tessary
