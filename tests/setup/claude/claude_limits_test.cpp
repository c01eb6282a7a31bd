/*
 * Tests `plan_claude_limits`, which takes the selected id, the model list and whether Claude Code
 * reads model settings. It gives a `behaves_as` map from row id to a Claude model name,
 * environment variables and `compact_windows`. It also tests `claude_alias_name`. The records come
 * from a `model()` helper whose zero limits stay unstated.
 */
#include "setup/claude/claude_limits.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/model_record.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// A model as the gateway states it: output limit and window (0: not
// stated), and whether it reasons.
ModelInfo model(std::string id, uint64_t output, uint64_t window, bool reasons) {
  // `reasons` is inverted into the `reasoning_off` argument, and a zero leaves the field unset
  // rather than storing 0.
  ModelInfo m = testing::model_record(std::move(id), json::object(), {}, !reasons);
  if (output) m.max_output_tokens = output;
  if (window) m.context_window = window;
  return m;
}

json env_of(const ClaudeLimits& limits) {
  json out = json::object();
  // Keys are copied into `std::string` so the entries become a JSON object that can be compared
  // whole.
  for (const auto& [key, value] : limits.env) out[std::string(key)] = value;
  return out;
}

// Each row behaves as the Claude model whose ask under the selected model's
// output limit fits the row's own limit best; one that does not reason never
// as a model that thinks.
TEST(ClaudeLimits, RowsFitTheirModelUnderTheSelectedOutputLimit) {
  // The selected model and the rows whose limit reaches the selected 100000 ("huge") get no
  // `behaves_as` entry. So does "unstated-reasoner", which states no limit.
  const std::vector<ModelInfo> models = {
      model("big-reasoner", 100000, 200000, true),  // the selected one
      model("gpt-3.5-turbo", 4096, 16385, false),   // below every ceiling
      model("tiny", 2048, 0, false),                // below them all: the lowest
      model("deepseek-chat", 8192, 131072, false),  //
      model("gpt-4o", 16384, 128000, false),        //
      model("quiet", 0, 0, false),                  // states nothing
      model("deepseek-r1", 8192, 128000, true),     // reasons, but only thinking-free ceilings fit
      model("sonnet-like", 64000, 200000, true),    //
      model("opus-like", 32000, 200000, true),      //
      model("huge", 128000, 400000, true),          // the selected limit fits
      model("unstated-reasoner", 0, 0, true),       //
  };
  auto limits = plan_claude_limits("big-reasoner", models, true);
  EXPECT_EQ(limits.behaves_as, (std::map<std::string, std::string>{
                                   {"gpt-3.5-turbo", "claude-3-haiku-20240307"},
                                   {"tiny", "claude-3-haiku-20240307"},
                                   {"deepseek-chat", "claude-3-5-haiku-20241022"},
                                   {"gpt-4o", "claude-3-5-haiku-20241022"},
                                   {"quiet", "claude-3-5-haiku-20241022"},
                                   {"deepseek-r1", "claude-3-5-haiku-20241022"},
                                   {"sonnet-like", "claude-haiku-4-5"},
                                   {"opus-like", "claude-opus-4-1"},
                               }));
  // The selected limit goes out as a decimal string. No `CLAUDE_CODE_MAX_CONTEXT_TOKENS` appears
  // because 200000 is not a small window.
  EXPECT_EQ(env_of(limits),
            (json{{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "100000"}, {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}}));
  // Only stated windows appear, and gpt-3.5-turbo's 16385 is left out. In the cases below, a
  // selected model's small window (32768, 32000) moves to `CLAUDE_CODE_MAX_CONTEXT_TOKENS`
  // instead.
  EXPECT_EQ(limits.compact_windows, (std::map<std::string, uint64_t>{{"big-reasoner", 200000},
                                                                     {"deepseek-chat", 131072},
                                                                     {"gpt-4o", 128000},
                                                                     {"deepseek-r1", 128000},
                                                                     {"sonnet-like", 200000},
                                                                     {"opus-like", 200000},
                                                                     {"huge", 400000}}));
}

TEST(ClaudeLimits, TheSelectedModel) {
  struct Case {
    const char* name;
    ModelInfo selected;
    bool reads_model_settings;
    const char* behaves_as;  // "": none
    json env;
    std::map<std::string, uint64_t> windows;
  } cases[] = {
      {"does not reason: no thinking, up to its limit",
       model("m", 16384, 128000, false),
       true,
       "claude-3-7-sonnet-20250219",
       {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "16384"}, {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {{"m", 128000}}},
      {"reasons: as a model Claude Code does not know",
       model("m", 8192, 128000, true),
       true,
       "",
       {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "8192"}, {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {{"m", 128000}}},
      {"reasons with a small window: the window for all unknown models",
       model("m", 8192, 32768, true),
       true,
       "",
       {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "8192"},
        {"CLAUDE_CODE_MAX_CONTEXT_TOKENS", "32768"},
        {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {}},
      {"does not reason, small window: unmapped, thinking and effort off",
       model("m", 8191, 32000, false),
       true,
       "",
       {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "8191"},
        {"CLAUDE_CODE_MAX_CONTEXT_TOKENS", "32000"},
        {"CLAUDE_CODE_DISABLE_THINKING", "1"},
        {"CLAUDE_CODE_EFFORT_LEVEL", "auto"},
        {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {}},
      {"small window without a stated limit: nothing invented",
       model("m", 0, 32768, false),
       true,
       "claude-3-5-haiku-20241022",
       {{"CLAUDE_CODE_MAX_CONTEXT_TOKENS", "32768"}, {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {}},
      {"states nothing", model("m", 0, 0, true), true, "", {{"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}}, {}},
      {"an older Claude Code gets the variables only",
       model("m", 16384, 128000, false),
       false,
       "",
       {{"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "16384"}, {"CLAUDE_CODE_DISABLE_LEGACY_MODEL_REMAP", "1"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list holds only the selected model, and an empty `behaves_as` string means the map has
    // no entry for it.
    auto limits = plan_claude_limits("m", {c.selected}, c.reads_model_settings);
    EXPECT_EQ(limits.behaves_as.count("m") ? limits.behaves_as["m"] : "", c.behaves_as);
    EXPECT_EQ(env_of(limits), c.env);
    EXPECT_EQ(limits.compact_windows, c.windows);
  }
}

TEST(ClaudeLimits, AliasNames) {
  // Matches ignore case and allow a `[1m]` suffix in either case. The next loop shows the whole
  // name must match: a trailing space, a prefix or an empty name fails.
  for (const char* name : {"opus", "Sonnet", "HAIKU", "fable", "best", "opusplan", "default", "opus[1m]", "sonnet[1M]"})
    EXPECT_TRUE(claude_alias_name(name)) << name;
  for (const char* name : {"opus-4", "claude-opus-4-1", "sonnet ", "my-opus", "[1m]", ""})
    EXPECT_FALSE(claude_alias_name(name)) << name;
}

}  // namespace
}  // namespace tessary
