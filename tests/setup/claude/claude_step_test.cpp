/*
 * Tests plan_claude_setup, which takes the chosen model, the version text the step read, the
 * verified model list, a flag and a notes vector, and returns either a plan or an error text. The
 * table test checks that two things depend only on that version text: the notes appended, and
 * whether behaves_as rows and compaction windows are filled. In every case the model count is 2
 * and the picker matches one built from the plan's own rows. A model missing from the list is
 * refused with kClaudeModelNotVerified.
 */
#include "setup/claude/claude_step.hpp"

#include <gtest/gtest.h>

#include "setup/claude/claude_effort.hpp"
#include "support/model_record.hpp"

namespace tessary {
namespace {

ModelInfo model(std::string id, uint64_t output, uint64_t window, bool reasons) {
  // The helper's last argument is a reasoning-off flag, hence !reasons; the two limits are then
  // set on the returned record.
  ModelInfo m = testing::model_record(std::move(id), nlohmann::json::object(), {}, !reasons);
  m.max_output_tokens = output;
  m.context_window = window;
  return m;
}

const char* const kUndetermined =
    "Could not determine the Claude Code version. The model picker requires 2.1.251 or later.";
const char* const kEffort =
    "Per-model effort defaults are configured. Existing user choices are preserved; use /effort to change them.";

// The plan takes the version as the step read it: what it tells the user and
// whether rows and windows are written follow that text alone.
TEST(ClaudePlan, NotesAndModelSettingsFollowTheVersionGiven) {
  const std::vector<ModelInfo> models = {model("big", 100000, 200000, true), model("small", 4096, 16385, false)};
  struct Case {
    const char* name;
    std::optional<std::string> version;
    std::vector<std::string> notes;
    bool model_settings;  // behavesAs rows and compaction windows
  } cases[] = {
      {"version not told", std::nullopt, {kUndetermined, kEffort}, false},
      {"before the model settings", "2.1.300 (Claude Code)", {kEffort}, false},
      {"from the model settings on", "2.1.348 (Claude Code)", {kEffort}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    auto plan = plan_claude_setup("big", c.version, models, true, notes);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(plan->model_count, 2u);
    // The expected picker is built from the plan's own behaves_as, so it must match whether that
    // is empty or filled.
    EXPECT_EQ(plan->picker, build_claude_model_picker("big", models, plan->limits.behaves_as).value());
    EXPECT_EQ(!plan->limits.behaves_as.empty(), c.model_settings);
    EXPECT_EQ(!plan->limits.compact_windows.empty(), c.model_settings);
  }
}

TEST(ClaudePlan, AModelThePickerLacksIsRefused) {
  std::vector<std::string> notes;
  auto plan = plan_claude_setup("other", "2.1.348", {model("big", 100000, 200000, true)}, true, notes);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), kClaudeModelNotVerified);
}

}  // namespace
}  // namespace tessary
