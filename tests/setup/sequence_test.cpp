// Sequences of apply, apply with another model, restore and the user's own
// edits, for each tool: the values an apply replaces in the tool's own keys
// come back on restore (a value the user set since stays), and the backup
// always holds the user's last own text that a write of ours replaced.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "formats/json_reader.hpp"
#include "formats/toml_document.hpp"
#include "setup/tool_steps.hpp"
#include "support/apply_env.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ApplyUser;
using testing::file_content;
using testing::write_file;

// The tool's own keys that an apply replaces -> their values; absent: none.
using Values = std::map<std::string, json>;

json json_of(const std::string& text) {
  auto v = read_json(text, {.syntax = JsonSyntax::json5, .skip_bom = true});
  return v ? std::move(v).value() : json();
}

struct ToolSeq {
  const char* name;
  fs::path (ApplyUser::*file)() const;
  std::function<std::string(const Values&)> text;  // a file of the user's holding these values
  std::function<Values(const std::string&)> values;
  std::function<std::string(const std::string&, const std::string& key, const json&)> set;
  std::function<std::string(const std::string&)> touch;  // an edit of the user's elsewhere in the file
  std::function<void(const ApplyUser&)> older_record;    // the record as an earlier version wrote it
  Values own, non_text;                                  // the user's values; non-text ones
  std::string later_key;                                 // a value the user sets after an apply
  json later;
  Values after_older;  // what a restore from the older record gives back
  Result<void> apply(const std::string& model) const { return testing::apply_tool(name, model); }
  Result<void> restore() const { return testing::restore_tool(name); }
};

// JSON tools: the values sit at JSON pointers.
std::function<Values(const std::string&)> json_values(std::vector<std::pair<std::string, std::string>> at) {
  return [at](const std::string& text) {
    Values out;
    json doc = json_of(text);
    for (const auto& [key, pointer] : at)
      if (doc.contains(json::json_pointer(pointer))) out[key] = doc[json::json_pointer(pointer)];
    return out;
  };
}

// A JSON file's user edit: a key of their own.
std::string touch_json(const std::string& text) {
  json doc = json_of(text);
  doc["touched"] = doc.value("touched", 0) + 1;
  return doc.dump(2);
}

std::vector<ToolSeq> tools() {
  const TomlPath model{"model"}, provider{"model_provider"}, limit{"model_auto_compact_token_limit"};
  auto toml_set = [](std::string text, const std::string& key, const json& value) {
    auto doc = TomlDocument::parse(text).value();
    if (value.is_string())
      (void)doc.set_string({key}, value.get<std::string>());
    else
      (void)doc.set_integer({key}, value.get<int64_t>());
    (void)doc.validate();
    return doc.text();
  };
  return {
      {"claude",
       &ApplyUser::claude_settings,
       [](const Values& v) {
         json doc = {{"env", {{"FOO", "bar"}}}, {"theme", "dark"}};
         if (v.contains("ANTHROPIC_API_KEY")) doc["env"]["ANTHROPIC_API_KEY"] = v.at("ANTHROPIC_API_KEY");
         return doc.dump(2);
       },
       json_values({{"ANTHROPIC_API_KEY", "/env/ANTHROPIC_API_KEY"}}),
       [](const std::string& text, const std::string&, const json& value) {
         json doc = json_of(text);
         doc["env"]["ANTHROPIC_API_KEY"] = value;
         return doc.dump(2);
       },
       touch_json,
       [](const ApplyUser& user) {
         fs::path record = user.claude_settings().parent_path() / "tessary-model-picker-state.json";
         json r = json_of(file_content(record).value());
         r.erase("user_api_key_present");
         r.erase("written_settings");
         write_file(record, r.dump(2));
       },
       {{"ANTHROPIC_API_KEY", "sk-own"}},
       {{"ANTHROPIC_API_KEY", 12345}},
       "ANTHROPIC_API_KEY",
       "sk-later",
       {{"ANTHROPIC_API_KEY", "sk-own"}}},
      {"codex",
       &ApplyUser::codex_config,
       [](const Values& v) {
         std::string text = "# mine\n";
         for (const auto& [key, value] : v) text += key + " = " + value.dump() + "\n";
         return text + "approval_policy = \"never\"\n";
       },
       [=](const std::string& text) {
         Values out;
         auto doc = TomlDocument::parse(text);
         if (!doc) return out;
         for (const auto* path : {&model, &provider}) {
           if (auto s = doc->string_at(*path)) out[path->front()] = *s;
         }
         if (auto n = doc->integer_at(limit)) out[limit.front()] = *n;
         return out;
       },
       toml_set,
       [](const std::string& text) { return text + "# edited\n"; },
       [](const ApplyUser& user) {
         fs::path record = user.codex_config().parent_path() / "model-catalogs/tessary-models-state.json";
         json r = json_of(file_content(record).value());
         for (const char* key : {"userSettings", "appliedModel", "writtenConfig"}) r.erase(key);
         write_file(record, r.dump(2));
       },
       {{"model", "o3"}, {"model_provider", "openai"}, {"model_auto_compact_token_limit", 5000}},
       {{"model_auto_compact_token_limit", 5000}},
       "model",
       "gpt-5",
       // An older record kept none of them: the gateway's model and provider
       // go, the limit the apply removed stays gone.
       {}},
      {"opencode",
       &ApplyUser::opencode_file,
       [](const Values& v) {
         json doc = {{"theme", "tokyo"}, {"provider", {{"mine", {{"name", "Mine"}}}}}};
         for (const auto& [key, value] : v) doc[key] = value;
         return doc.dump(2);
       },
       json_values({{"model", "/model"}, {"small_model", "/small_model"}}),
       [](const std::string& text, const std::string& key, const json& value) {
         json doc = json_of(text);
         doc[key] = value;
         return doc.dump(2);
       },
       touch_json,
       [](const ApplyUser& user) {
         fs::remove(user.opencode_file().string() + ".tessary-state.json");  // no record before
       },
       {{"model", "anthropic/claude"}, {"small_model", "anthropic/haiku"}},
       {{"small_model", "anthropic/haiku"}},
       "model",
       "other/m",
       // The gateway's model goes; the user's small model was never touched.
       {{"small_model", "anthropic/haiku"}}},
  };
}

TEST(SetupSequences, RestoreGivesBackTheUsersValuesAndTheBackupTheirLastOwnText) {
  // a: apply alpha; b: apply beta; r: restore; s: the user sets the later
  // value; t: the user edits elsewhere; o: the record as an older version
  // left it.
  enum class Start { own, none, non_text };
  enum class End { own, none, non_text, later, after_older };
  struct Case {
    const char* name;
    Start start;
    const char* steps;
    End end;
  } cases[] = {
      {"apply, restore", Start::own, "ar", End::own},
      {"apply, apply with another model, restore", Start::own, "abr", End::own},
      {"restore twice", Start::own, "arr", End::own},
      {"restore of a never-applied file", Start::own, "r", End::own},
      {"restore, apply, restore", Start::own, "rar", End::own},
      {"apply, restore, apply, restore", Start::own, "arar", End::own},
      {"a value the user sets after the apply stays", Start::own, "asr", End::later},
      {"a value the user sets between applies is theirs", Start::own, "asbr", End::later},
      {"set after the apply, restored twice", Start::own, "asrr", End::later},
      {"the user had none", Start::none, "abr", End::none},
      {"the user had none, restored twice", Start::none, "arr", End::none},
      {"non-text values", Start::non_text, "abrr", End::non_text},
      {"the user's edit between applies", Start::own, "atbr", End::own},
      {"the user's edit after a restore", Start::own, "artar", End::own},
      {"a record of an older version still reads", Start::own, "aor", End::after_older},
  };
  for (const ToolSeq& tool : tools()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tool.name) + ": " + c.name);
      ApplyUser user;
      fs::path path = (user.*tool.file)();
      const Values& start = c.start == Start::own ? tool.own : c.start == Start::non_text ? tool.non_text : Values{};
      write_file(path, tool.text(start));

      // What the backup must hold: the user's last own text that a write of
      // ours replaced.
      std::set<std::string> ours;
      std::optional<std::string> backup;
      for (const char* step = c.steps; *step; ++step) {
        std::string before = file_content(path).value_or("");
        if (*step == 's') {
          write_file(path, tool.set(before, tool.later_key, tool.later));
          continue;
        }
        if (*step == 't') {
          write_file(path, tool.touch(before));
          continue;
        }
        if (*step == 'o') {
          tool.older_record(user);
          ours.clear();  // such a record knows nothing of what was written
          continue;
        }
        auto r = *step == 'r' ? tool.restore() : tool.apply(*step == 'a' ? "alpha" : "beta");
        ASSERT_TRUE(r) << *step << ": " << r.error();
        std::string after = file_content(path).value_or("");
        if (after == before) continue;
        if (!ours.contains(before)) backup = before;
        ours.insert(after);
      }
      Values expected = c.end == End::own           ? tool.own
                        : c.end == End::non_text    ? tool.non_text
                        : c.end == End::none        ? Values{}
                        : c.end == End::after_older ? tool.after_older
                                                    : tool.own;
      if (c.end == End::later) expected[tool.later_key] = tool.later;
      EXPECT_EQ(json(tool.values(file_content(path).value_or(""))), json(expected));
      EXPECT_EQ(file_content(path.string() + ".tessary.bak"), backup);
    }
  }
}

}  // namespace
}  // namespace tessary
