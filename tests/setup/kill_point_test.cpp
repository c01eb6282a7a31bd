// A process killed (SIGKILL) just before any one change on disk of an apply
// or a restore, for each tool: the next restore gives back the user's own
// settings and leaves nothing of the product selected, also when the user
// edited the file in between.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <iostream>

#include "files/file_writer.hpp"
#include "formats/json_reader.hpp"
#include "formats/toml_document.hpp"
#include "setup/tool_steps.hpp"
#include "support/apply_env.hpp"
#include "support/child.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ApplyUser;
using testing::file_content;
using testing::write_file;

// The change the seam kills before (0: none), and the changes seen.
int g_kill_at = 0;
int g_changes = 0;

void kill_before_change(const fs::path&) {
  if (++g_changes == g_kill_at) raise(SIGKILL);
}

// One tool: its user's own file and what must hold once it is restored
// ("" when all is well).
struct ToolCase {
  const char* name;
  fs::path (ApplyUser::*file)() const;
  const char* own;
  // `edited`: with the user's edit after the kill.
  std::function<std::string(const std::string& text, bool edited)> restored_wrong;
  std::string (*edit)(const std::string& text);
  Result<void> apply(const std::string& model) const { return testing::apply_tool(name, model); }
  Result<void> restore() const { return testing::restore_tool(name); }
};

std::optional<json> read_file_json(const std::string& text) {
  auto v = read_json(text, {.syntax = JsonSyntax::json5, .skip_bom = true});
  if (!v) return std::nullopt;
  return std::move(v).value();
}

const char kClaudeOwn[] =
    R"({"env":{"ANTHROPIC_API_KEY":12345,"FOO":"bar"},"modelPicker":{"mine":true},"theme":"dark"})";
const char kCodexOwn[] =
    "# my settings\nmodel = \"o3\"\nmodel_provider = \"openai\"\nmodel_auto_compact_token_limit = 5000\n"
    "approval_policy = \"never\"\n";
const char kOpenCodeOwn[] =
    R"({"model":"anthropic/claude","provider":{"mine":{"name":"Mine"}},"small_model":"anthropic/haiku","theme":"tokyo"})";

// The user's small edit of the tool's file, whatever it holds now (the
// restored file then holds it too), saved as an editor does: a new file
// renamed over it.
std::string edited_json(const std::string& text) {
  json doc = read_file_json(text).value_or(json::object());
  doc["theme"] = "light";
  return doc.dump(2);
}

std::string edited_toml(const std::string& text) {
  auto doc = TomlDocument::parse(text);
  if (!doc) return text;
  (void)doc->set_string({"approval_policy"}, "on-request");
  (void)doc->validate();
  return doc->text();
}

void save_as_editor(const fs::path& file, const std::string& text) {
  fs::path temp = file.string() + ".editor-save";
  write_file(temp, text);
  fs::rename(temp, file);
}

json own_json(const char* own, bool edited) {
  json doc = json::parse(own);
  if (edited) doc["theme"] = "light";
  return doc;
}

std::vector<ToolCase> tool_cases() {
  return {
      {"claude", &ApplyUser::claude_settings, kClaudeOwn,
       [](const std::string& text, bool edited) -> std::string {
         auto v = read_file_json(text);
         if (!v || *v != own_json(kClaudeOwn, edited)) return "settings.json is not the user's: " + text;
         return "";
       },
       edited_json},
      {"codex", &ApplyUser::codex_config, kCodexOwn,
       [](const std::string& text, bool edited) -> std::string {
         auto doc = TomlDocument::parse(text);
         if (!doc) return "config.toml unreadable";
         if (!text.starts_with("# my settings\n") || doc->string_at({"model"}) != "o3" ||
             doc->string_at({"model_provider"}) != "openai" ||
             doc->integer_at({"model_auto_compact_token_limit"}) != 5000 ||
             doc->string_at({"approval_policy"}) != (edited ? "on-request" : "never") ||
             doc->kind({"model_catalog_json"}) != TomlKind::absent)
           return "config.toml is not the user's: " + text;
         return "";
       },
       edited_toml},
      {"opencode", &ApplyUser::opencode_file, kOpenCodeOwn,
       [](const std::string& text, bool edited) -> std::string {
         auto v = read_file_json(text);
         if (!v || *v != own_json(kOpenCodeOwn, edited)) return "opencode.json is not the user's: " + text;
         return "";
       },
       edited_json},
  };
}

// A step run before the one that is killed, or the killed one.
struct Step {
  enum Kind { Apply, Restore } kind;
  const char* model = "";
};

Result<void> run(const ToolCase& tool, const Step& step) {
  return step.kind == Step::Apply ? tool.apply(step.model) : tool.restore();
}

// Runs `step` in a child killed before its change `kill_at` (0: never);
// answers how many changes it made, or "killed".
std::string run_killed(const ToolCase& tool, const Step& step, int kill_at) {
  return testing::run_in_child([] { return true; },
                               [&] {
                                 g_kill_at = kill_at;
                                 g_changes = 0;
                                 set_write_observer(kill_before_change);
                                 auto r = run(tool, step);
                                 set_write_observer(nullptr);
                                 return r ? std::to_string(g_changes) : "failed: " + r.error();
                               });
}

// What the user's folder holds of the product beyond its records: journals.
std::string leftovers(const fs::path& dir) {
  std::string out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().ends_with(kJournalSuffix)) out += e.path().string() + " left; ";
  return out;
}

const char* const kToolNames[] = {"claude", "codex", "opencode"};

TEST(KillPoints, EveryChangeOfApplyAndRestoreThenRestoreGivesTheUsersSettingsBack) {
  struct Scenario {
    const char* name;
    std::vector<Step> before;
    Step killed;
    bool kill_restore_too = false;
  } scenarios[] = {
      {"first apply", {}, {Step::Apply, "alpha"}},
      {"a second apply with another model", {{Step::Apply, "alpha"}}, {Step::Apply, "beta"}},
      {"a second apply with another model, then its restore", {{Step::Apply, "alpha"}}, {Step::Apply, "beta"}, true},
      {"a restore", {{Step::Apply, "alpha"}}, {Step::Restore}},
      {"a restore after two applies", {{Step::Apply, "alpha"}, {Step::Apply, "beta"}}, {Step::Restore}},
  };
  for (int t = 0; t < 3; ++t) {
    for (const auto& s : scenarios) {
      int changes = -1, kills = 0;
      for (int kill_at = 1; (changes < 0 && kill_at < 100) || kill_at <= changes + 1; ++kill_at) {
        ApplyUser user;
        auto tools = tool_cases();
        const ToolCase& tool = tools[t];
        std::string trace = std::string(tool.name) + ", " + s.name + ", killed before change " +
                            std::to_string(kill_at);
        SCOPED_TRACE(trace);
        fs::path file = (user.*tool.file)();
        write_file(file, tool.own);
        for (const auto& step : s.before) ASSERT_TRUE(run(tool, step));

        std::string outcome = run_killed(tool, s.killed, kill_at);
        if (outcome == "child: crashed") {
          ++kills;
        } else {
          ASSERT_EQ(outcome.find("failed"), std::string::npos) << outcome;
          changes = std::stoi(outcome);  // it finished: fewer changes than kill_at
        }
        // The restore after a kill is killed too, at one change further on
        // each time (it puts back the killed write first).
        if (s.kill_restore_too && kill_at > 1) (void)run_killed(tool, {Step::Restore}, kill_at - 1);
        auto restored = tool.restore();
        ASSERT_TRUE(restored) << restored.error();
        std::string text = file_content(file).value_or("");
        EXPECT_EQ(tool.restored_wrong(text, false), "");
        // The backup, where there is one, keeps the user's own text.
        if (auto backup = file_content(file.string() + ".tessary.bak")) {
          EXPECT_EQ(*backup, tool.own);
        }
        EXPECT_EQ(leftovers(user.root()), "");

        // The records are sound: another round ends the same way.
        ASSERT_TRUE(tool.apply("beta"));
        ASSERT_TRUE(tool.restore());
        EXPECT_EQ(tool.restored_wrong(file_content(file).value_or(""), false), "");
      }
      std::cerr << kToolNames[t] << ", " << s.name << ": " << changes << " changes, killed at each\n";
      EXPECT_EQ(kills, changes);
    }
  }
}

// Killed at any change of an apply or a restore, then the user (or the tool
// itself) edits the file before the next step: the records and the file are
// recovered as one, so neither a restore nor an apply then a restore takes a
// value of ours for the user's.
TEST(KillPoints, AUsersEditAfterAKillNeverMakesOurValuesTheirs) {
  struct Scenario {
    const char* name;
    std::vector<Step> before;
    Step killed;
  } scenarios[] = {
      {"first apply", {}, {Step::Apply, "alpha"}},
      {"a second apply with another model", {{Step::Apply, "alpha"}}, {Step::Apply, "beta"}},
      {"a restore", {{Step::Apply, "alpha"}}, {Step::Restore}},
  };
  const std::vector<std::vector<Step>> thens = {{{Step::Restore}}, {{Step::Apply, "beta"}, {Step::Restore}}};
  for (int t = 0; t < 3; ++t) {
    for (const auto& s : scenarios) {
      for (const auto& then : thens) {
        int changes = -1;
        for (int kill_at = 1; (changes < 0 && kill_at < 100) || kill_at <= changes; ++kill_at) {
          ApplyUser user;
          const ToolCase tool = tool_cases()[t];
          SCOPED_TRACE(std::string(tool.name) + ", " + s.name + ", killed before change " + std::to_string(kill_at) +
                       ", then the user's edit and " + (then.size() == 1 ? "a restore" : "an apply and a restore"));
          fs::path file = (user.*tool.file)();
          write_file(file, tool.own);
          for (const auto& step : s.before) ASSERT_TRUE(run(tool, step));

          std::string outcome = run_killed(tool, s.killed, kill_at);
          if (outcome != "child: crashed") {
            ASSERT_EQ(outcome.find("failed"), std::string::npos) << outcome;
            changes = std::stoi(outcome);
            continue;
          }
          save_as_editor(file, tool.edit(file_content(file).value_or("")));
          for (const auto& step : then) {
            auto r = run(tool, step);
            ASSERT_TRUE(r) << r.error();
          }
          EXPECT_EQ(tool.restored_wrong(file_content(file).value_or(""), true), "");
          EXPECT_EQ(leftovers(user.root()), "");
        }
        EXPECT_GT(changes, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tessary
