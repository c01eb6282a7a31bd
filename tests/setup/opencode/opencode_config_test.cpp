/*
 * Tests how the OpenCode setup step picks its file, writes the gateway provider and model into it,
 * and takes them off again. OpenCodeEnv points HOME at a temporary folder and sets or unsets the
 * three OpenCode variables for each case. The cases then check several things: the chosen path,
 * the file text afterwards, the `.tessary.bak` backup, the error text, and the
 * `.tessary-state.json` record written beside the file. Tests that call opencode_config_path move
 * the current folder into the temporary folder first, so that relative variable values resolve
 * there.
 */
#include "setup/opencode/opencode_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/json_reader.hpp"
#include "support/fault_fs.hpp"
#include "support/model_record.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::file_content;
using testing::TempDir;
using testing::write_file;

// HOME in a temporary folder and the OpenCode variables as the case sets them.
class OpenCodeEnv {
 public:
  // Each field left as nullopt unsets its variable. A value starting with "@/" becomes a path
  // inside the temporary folder. Any other value is set as written, so "" sets an empty variable,
  // which is not the same as an unset one.
  struct Vars {
    std::optional<std::string> config_dir, config, xdg;
  };
  // HOME is set on every construction to `<temp>/home`, even though that folder may never be
  // created. dir_ is already built when the body runs, so its path is usable here.
  explicit OpenCodeEnv(const Vars& vars) {
    setenv("HOME", (dir_ / "home").c_str(), 1);
    set("OPENCODE_CONFIG_DIR", vars.config_dir);
    set("OPENCODE_CONFIG", vars.config);
    set("XDG_CONFIG_HOME", vars.xdg);
  }
  // Only the three OpenCode variables are unset. HOME keeps pointing into this temporary folder
  // until the next OpenCodeEnv overwrites it.
  ~OpenCodeEnv() {
    for (const char* name : {"OPENCODE_CONFIG_DIR", "OPENCODE_CONFIG", "XDG_CONFIG_HOME"}) unsetenv(name);
  }
  const fs::path& root() const { return dir_.path(); }
  // This is the global folder the cases expect when XDG_CONFIG_HOME is unset or empty.
  fs::path global() const { return dir_ / "home/.config/opencode"; }

 private:
  void set(const char* name, const std::optional<std::string>& value) {
    // The cast discards unsetenv's result, so a nullopt value only clears the variable.
    if (!value) return (void)unsetenv(name);
    // "@/" stands for the temporary folder.
    std::string v = *value;
    // `rfind(..., 0) == 0` is a prefix test. For example, "@/d" becomes `<temp>/d`, while "xdg"
    // stays relative and is resolved later from the current folder.
    if (v.rfind("@/", 0) == 0) v = (dir_.path() / v.substr(2)).string();
    setenv(name, v.c_str(), 1);
  }
  TempDir dir_;
};

TEST(OpenCodeConfigPath, ChoosesTheFileOpenCodeReads) {
  struct Case {
    const char* name;
    OpenCodeEnv::Vars vars;
    std::vector<std::string> files;  // relative to the temporary folder
    std::string expected;            // relative to the temporary folder
  };
  // The cases encode this precedence: a non-empty OPENCODE_CONFIG_DIR, then a non-empty
  // OPENCODE_CONFIG, then the global folder. Inside a folder the .jsonc is chosen over the .json.
  // When neither exists the .json is chosen, and a missing named file is still returned as is.
  const Case cases[] = {
      {"dir with both names: the .jsonc, which OpenCode reads over the .json",
       {"@/d", std::nullopt, std::nullopt},
       {"d/opencode.json", "d/opencode.jsonc"},
       "d/opencode.jsonc"},
      {"dir with only .json", {"@/d", std::nullopt, std::nullopt}, {"d/opencode.json"}, "d/opencode.json"},
      {"dir with only .jsonc", {"@/d", std::nullopt, std::nullopt}, {"d/opencode.jsonc"}, "d/opencode.jsonc"},
      {"dir with neither", {"@/d", std::nullopt, std::nullopt}, {}, "d/opencode.json"},
      {"dir wins over the named file", {"@/d", "@/named.json", std::nullopt}, {"named.json"}, "d/opencode.json"},
      {"empty dir value: the named file, missing", {"", "@/x/named.jsonc", std::nullopt}, {}, "x/named.jsonc"},
      {"named file wins over the global folder",
       {std::nullopt, "@/n.json", std::nullopt},
       {"home/.config/opencode/opencode.json"},
       "n.json"},
      {"global folder with both names",
       {std::nullopt, "", std::nullopt},
       {"home/.config/opencode/opencode.json", "home/.config/opencode/opencode.jsonc"},
       "home/.config/opencode/opencode.jsonc"},
      {"global folder with only .json",
       {std::nullopt, std::nullopt, std::nullopt},
       {"home/.config/opencode/opencode.json"},
       "home/.config/opencode/opencode.json"},
      {"global folder empty", {std::nullopt, std::nullopt, std::nullopt}, {}, "home/.config/opencode/opencode.json"},
      {"absolute XDG_CONFIG_HOME moves the global folder",
       {std::nullopt, std::nullopt, "@/xdg"},
       {"home/.config/opencode/opencode.jsonc"},
       "xdg/opencode/opencode.json"},
      {"relative XDG_CONFIG_HOME, from the current folder as OpenCode takes it",
       {std::nullopt, std::nullopt, "xdg"},
       {"home/.config/opencode/opencode.jsonc"},
       "xdg/opencode/opencode.json"},
      {"empty XDG_CONFIG_HOME", {std::nullopt, std::nullopt, ""}, {}, "home/.config/opencode/opencode.json"},
  };
  fs::path before = fs::current_path();
  for (const auto& c : cases) {
    OpenCodeEnv env(c.vars);
    // Every file gets the text "{}", so only whether a file exists can affect the choice.
    for (const auto& f : c.files) write_file(env.root() / f, "{}");
    // The current folder is the temporary root only around the call. It is put back before the
    // asserts, so a failing ASSERT cannot leave later tests running inside a folder that is about
    // to go away.
    fs::current_path(env.root());
    auto path = opencode_config_path();
    fs::current_path(before);
    ASSERT_TRUE(path) << c.name << ": " << path.error();
    EXPECT_EQ(*path, env.root() / c.expected) << c.name;
  }
}

// The .jsonc is a symlink to a missing "gone", yet it is chosen over a real .json, so existence is
// judged on the link itself. When lstat of that name fails with EACCES, the choice stops with an
// error naming the file. It does not fall back to the .json.
TEST(OpenCodeConfigPath, DanglingLinkCountsAsExistingAndTestErrorsEndTheChoice) {
  OpenCodeEnv env({"@/d", std::nullopt, std::nullopt});
  fs::create_directories(env.root() / "d");
  fs::create_symlink(env.root() / "gone", env.root() / "d/opencode.jsonc");
  write_file(env.root() / "d/opencode.json", "{}");
  auto path = opencode_config_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, env.root() / "d/opencode.jsonc");

  testing::FaultyFileSystem faulty;
  // The callback returns an errno for an operation and path, and 0 lets the call through. Here
  // only lstat of opencode.jsonc is refused.
  faulty.fault = [](std::string_view op, const fs::path& p) {
    return op == "lstat" && p.filename() == "opencode.jsonc" ? EACCES : 0;
  };
  auto refused = opencode_config_path(faulty);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("opencode.jsonc"), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("Permission denied"), std::string::npos) << refused.error();
}

// kBase and kKey are the same values written literally into kTessaryEntry's options.
constexpr const char* kBase = "http://127.0.0.1:4000/v1";
constexpr const char* kKey = "sk-test-secret";

// The provider entry the apply writes, indented as a member of `provider`.
const std::string kTessaryEntry = R"("tessary": {
      "models": {
        "gpt-x": {
          "name": "gpt-x"
        }
      },
      "name": "Tessary",
      "npm": "@ai-sdk/openai-compatible",
      "options": {
        "apiKey": "sk-test-secret",
        "baseURL": "http://127.0.0.1:4000/v1"
      }
    })";

// A file applied from nothing.
const std::string kFreshFile =
    "{\n  \"$schema\": \"https://opencode.ai/config.json\",\n  \"model\": \"tessary/gpt-x\",\n"
    "  \"provider\": {\n    " +
    kTessaryEntry + "\n  }\n}\n";

// This case shape is shared by the apply and restore tables. On an error case, `after` equals
// `before`, because the file must stay untouched.
struct EditCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::string after;                  // the file afterwards
  std::string error;                  // expected error text ("{path}" for the file), or empty
};

std::string with_path(std::string text, const fs::path& path) {
  // Only the first "{path}" is replaced, and 6 is that marker's length.
  if (auto at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, path.string());
  return text;
}

TEST(OpenCodeConfig, ApplyWritesTheProviderAndModel) {
  // The cases show three outcomes. Blank input, including U+3000, gives the fresh file with
  // $schema. Existing JSON5 is rewritten as key-sorted plain JSON without adding $schema. Every
  // failure leaves the text as it was and writes no backup.
  const EditCase cases[] = {
      {"no file", std::nullopt, kFreshFile, ""},
      {"empty file", "", kFreshFile, ""},
      {"blank file (Unicode blanks too)", " \n\t\u3000", kFreshFile, ""},
      {"JSON5 with comments, trailing commas and other keys: sorted plain JSON, no $schema added",
       "// mine\n{\n  theme: 'dark', /* keep */\n  \"provider\": {\"other\": {\"name\": \"O\",},},\n"
       "  \"small_model\": \"other/mini\",\n  \"autoupdate\": false,\n}\n",
       "{\n  \"autoupdate\": false,\n  \"model\": \"tessary/gpt-x\",\n  \"provider\": {\n    \"other\": {\n"
       "      \"name\": \"O\"\n    },\n    " +
           kTessaryEntry + "\n  },\n  \"small_model\": \"other/mini\",\n  \"theme\": \"dark\"\n}\n",
       ""},
      {"an earlier tessary entry is replaced whole",
       R"({"provider":{"tessary":{"extra":1,"options":{"timeout":5},"models":{"old":{}}}},"model":"x/y"})",
       "{\n  \"model\": \"tessary/gpt-x\",\n  \"provider\": {\n    " + kTessaryEntry + "\n  }\n}\n", ""},
      {"provider holding a text", R"({"provider":"tessary"})", R"({"provider":"tessary"})",
       "{path} 변환 실패: provider가 객체가 아닙니다"},
      {"provider null", R"({"provider":null})", R"({"provider":null})", "{path} 변환 실패: provider가 객체가 아닙니다"},
      {"root array", "[1]", "[1]", "{path} 변환 실패: opencode.json 최상위가 객체가 아닙니다"},
      {"unreadable JSON5: the reader's detail is dropped", "{\"model\": \"tessary/a\" \"x\"}",
       "{\"model\": \"tessary/a\" \"x\"}", "{path} 변환 실패: OpenCode 설정 파일 파싱 실패"},
  };
  for (const auto& c : cases) {
    OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
    // With a file present, the target is the global .jsonc. With none, the expected target is the
    // .json, because that is the choice when neither name exists.
    fs::path file = env.global() / "opencode.jsonc";
    if (c.before)
      write_file(file, *c.before);
    else
      file = env.global() / "opencode.json";
    auto written = write_opencode_config(kBase, kKey, "gpt-x");
    EXPECT_EQ(file_content(file).value_or("<none>"), c.after) << c.name;
    fs::path backup = file.string() + ".tessary.bak";
    if (!c.error.empty()) {
      ASSERT_FALSE(written) << c.name;
      EXPECT_EQ(written.error(), with_path(c.error, file)) << c.name;
      EXPECT_FALSE(fs::exists(backup)) << c.name;
      continue;
    }
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(written->path, file.string()) << c.name;
    // A backup is expected whenever a file existed before, even an empty one. It holds the
    // original text byte for byte.
    if (c.before) {
      ASSERT_TRUE(written->backup) << c.name;
      EXPECT_EQ(*written->backup, backup.string()) << c.name;
      EXPECT_EQ(file_content(backup), c.before) << c.name;
    } else {
      EXPECT_FALSE(written->backup) << c.name;
    }
  }
}

// The empty OPENCODE_CONFIG_DIR is ignored, so the missing named file is created along with its
// "named" folder. The second apply produces identical text and must leave no backup.
TEST(OpenCodeConfig, ApplyToTheNamedMissingFileAndAgainLeavesItAlone) {
  OpenCodeEnv env({"", "@/named/oc.json", std::nullopt});
  fs::path file = env.root() / "named/oc.json";
  auto first = write_opencode_config(kBase, kKey, "gpt-x");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path, file.string());
  EXPECT_FALSE(first->backup);
  EXPECT_EQ(file_content(file), kFreshFile);
  auto again = write_opencode_config(kBase, kKey, "gpt-x");
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->backup);
  EXPECT_FALSE(fs::exists(file.string() + ".tessary.bak"));
}

// The model entry as the gateway states the model: OpenCode asks for the
// entry's output limit (32,000 without one) and compacts for its window (0
// for none); a model that reasons offers the efforts the gateway names, one
// that does not gets no reasoning keys, so OpenCode never sends it an effort.
TEST(OpenCodeConfig, ModelEntryCarriesTheStatedLimitsAndReasoning) {
  // A zero output or window keeps whatever model_record gives. The last argument passed to it is
  // the negation of `reasons`.
  auto info = [](uint64_t output, uint64_t window, bool reasons, nlohmann::json fields = nlohmann::json::object(),
                 std::map<std::string, bool> flags = {}) {
    ModelInfo m = testing::model_record("gpt-x", fields, std::move(flags), !reasons);
    if (output) m.max_output_tokens = output;
    if (window) m.context_window = window;
    return m;
  };
  // The flags mark "max" false, so the expected values are "low" then "high". That is cheapest
  // first, not the order of this list.
  const nlohmann::json levels = nlohmann::json::array({{{"effort", "high"}}, {{"effort", "low"}}, {{"effort", "max"}}});
  struct Case {
    const char* name;
    std::optional<ModelInfo> model;
    nlohmann::json entry;
  } cases[] = {
      {"nothing known", std::nullopt, {{"name", "gpt-x"}}},
      {"states nothing", info(0, 0, false), {{"name", "gpt-x"}}},
      {"both limits",
       info(16384, 128000, false),
       {{"name", "gpt-x"}, {"limit", {{"context", 128000}, {"output", 16384}}}}},
      {"only the output", info(8192, 0, false), {{"name", "gpt-x"}, {"limit", {{"context", 0}, {"output", 8192}}}}},
      {"only the window, which leaves room beside 32,000",
       info(0, 200000, false),
       {{"name", "gpt-x"}, {"limit", {{"context", 200000}, {"output", 0}}}}},
      {"only a window too small beside 32,000", info(0, 32768, false), {{"name", "gpt-x"}}},
      {"a window too small beside its output",
       info(4096, 16385, false),
       {{"name", "gpt-x"}, {"limit", {{"context", 0}, {"output", 4096}}}}},
      {"reasons with a level list: its words, cheapest first, none refused",
       info(100000, 200000, true, {{"reasoning_levels", levels}}, {{"max", false}}),
       {{"name", "gpt-x"},
        {"limit", {{"context", 200000}, {"output", 100000}}},
        {"reasoning", true},
        {"reasoning_options", {{{"type", "effort"}, {"values", {"low", "high"}}}}}}},
      {"reasons without a list: the efforts flagged true",
       info(16384, 128000, true, {}, {{"none", true}, {"minimal", true}, {"xhigh", false}}),
       {{"name", "gpt-x"},
        {"limit", {{"context", 128000}, {"output", 16384}}},
        {"reasoning", true},
        {"reasoning_options", {{{"type", "effort"}, {"values", {"none", "minimal"}}}}}}},
      {"reasons, names no effort: none is ever sent",
       info(8192, 128000, true),
       {{"name", "gpt-x"},
        {"limit", {{"context", 128000}, {"output", 8192}}},
        {"reasoning", true},
        {"reasoning_options", nlohmann::json::array()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
    // The "nothing known" case passes a null model.
    auto written = write_opencode_config(kBase, kKey, "gpt-x", c.model ? &*c.model : nullptr);
    ASSERT_TRUE(written) << written.error();
    // The global folder starts empty, so the apply writes the .json there.
    auto root = read_json(file_content(env.global() / "opencode.json").value_or("")).value();
    EXPECT_EQ(root["provider"]["tessary"]["models"], (nlohmann::json{{"gpt-x", c.entry}}));
  }
}

TEST(OpenCodeConfig, RestoreTakesOffOnlyTheGatewaySelection) {
  // Restore removes `model` and `small_model` only when they name a `tessary/` model, and it
  // removes the tessary provider. It drops `provider` when that leaves it empty, but keeps an
  // already-empty provider. When nothing of ours is present, the text stays byte for byte,
  // comments included. An empty file is a parse error here, unlike in apply.
  const EditCase cases[] = {
      {"only provider is tessary: model, small_model and provider go",
       kFreshFile.substr(0, kFreshFile.size() - 2) + ",\n  \"small_model\": \"tessary/mini\"\n}\n",
       "{\n  \"$schema\": \"https://opencode.ai/config.json\"\n}\n", ""},
      // Models of other providers are the user's own (no record: never applied).
      {"other providers, their models and plugins stay",
       "{\"plugin\":[\"p\"],\"model\":\"other/m\",\"small_model\":\"other/mini\",\"provider\":{\"other\":{\"name\":\"O\"},\"tessary\":{}}}",
       "{\n  \"model\": \"other/m\",\n  \"plugin\": [\n    \"p\"\n  ],\n  \"provider\": {\n    \"other\": {\n      \"name\": \"O\"\n    }\n  },\n  \"small_model\": \"other/mini\"\n}\n",
       ""},
      {"an empty provider without tessary stays", "{\"model\":\"a/b\",\"provider\":{}}",
       "{\"model\":\"a/b\",\"provider\":{}}", ""},
      {"everything removed", R"({"model":"tessary/x"})", "{}\n", ""},
      {"nothing of ours: the text and its comments are kept",
       "// mine\n{\"theme\": 'dark', \"provider\": {\"other\": {},},}",
       "// mine\n{\"theme\": 'dark', \"provider\": {\"other\": {},},}", ""},
      {"empty file fails to parse", "", "", "{path} 변환 실패: OpenCode 설정 파일 파싱 실패"},
      {"provider holding a text, with a model", R"({"model":"tessary/x","provider":"t"})",
       R"({"model":"tessary/x","provider":"t"})", "{path} 변환 실패: provider가 객체가 아닙니다"},
      {"root a text", "\"x\"", "\"x\"", "{path} 변환 실패: opencode.json 최상위가 객체가 아닙니다"},
  };
  for (const auto& c : cases) {
    OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
    fs::path file = env.global() / "opencode.json";
    // Every restore case has a `before`, so this dereference always holds.
    write_file(file, *c.before);
    auto restored = remove_opencode_config();
    EXPECT_EQ(file_content(file).value_or("<none>"), c.after) << c.name;
    fs::path backup = file.string() + ".tessary.bak";
    if (!c.error.empty()) {
      ASSERT_FALSE(restored) << c.name;
      EXPECT_EQ(restored.error(), with_path(c.error, file)) << c.name;
      EXPECT_FALSE(fs::exists(backup)) << c.name;
      continue;
    }
    ASSERT_TRUE(restored) << c.name << ": " << restored.error();
    // The outer result carries errors, and the inner optional is empty only when there is no file.
    ASSERT_TRUE(*restored) << c.name;
    EXPECT_EQ((*restored)->path, file.string()) << c.name;
    // A change is judged by comparing texts. For example, "an empty provider without tessary
    // stays" has equal texts, so it expects neither a backup field nor a .bak file.
    bool changed = c.after != *c.before;
    EXPECT_EQ((*restored)->backup.has_value(), changed) << c.name;
    EXPECT_EQ(fs::exists(backup), changed) << c.name;
    if (changed) {
      EXPECT_EQ(file_content(backup), c.before) << c.name;
    }
  }
}

TEST(OpenCodeConfig, RestoreWithoutAFileAnswersNothingAndWritesNothing) {
  OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
  auto restored = remove_opencode_config();
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_FALSE(*restored);
  // The restore must not create the global folder's parent on the way.
  EXPECT_FALSE(fs::exists(env.root() / "home/.config"));
}

TEST(OpenCodeConfig, AppliedFileRestoresToTheUsersKeys) {
  OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
  fs::path file = env.global() / "opencode.jsonc";
  // The user's comment and trailing comma do not survive the round trip. Only the sorted plain
  // JSON of `theme` is left.
  write_file(file, "{\n  // theme\n  \"theme\": \"dark\",\n}\n");
  ASSERT_TRUE(write_opencode_config(kBase, kKey, "gpt-x"));
  ASSERT_TRUE(remove_opencode_config());
  EXPECT_EQ(file_content(file), "{\n  \"theme\": \"dark\"\n}\n");
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

using nlohmann::json;

// The record beside the file: the user's model and small model that the
// apply found, and the hash of what it wrote; one that does not read stops
// apply and restore before anything is written.
TEST(OpenCodeConfig, TheRecordBesideTheFile) {
  // After the apply, the record keeps the user's earlier model and small_model under userSettings,
  // and the hash of the written text under writtenConfig.
  OpenCodeEnv env({std::nullopt, std::nullopt, std::nullopt});
  fs::path file = env.global() / "opencode.json";
  fs::path record = file.string() + ".tessary-state.json";
  EXPECT_EQ(opencode_record_path(file), record);
  write_file(file, R"({"model":"mine/big","small_model":"mine/small"})");
  ASSERT_TRUE(write_opencode_config(kBase, kKey, "gpt-x"));
  auto kept = read_json(file_content(record).value_or(""));
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["userSettings"], (json{{"model", "mine/big"}, {"small_model", "mine/small"}}));
  EXPECT_EQ((*kept)["writtenConfig"], content_hash(file_content(file).value()));

  // These records are rejected: empty, an array, version 2, a non-object userSettings, and an
  // unknown key. Each must stop both apply and restore with the file unchanged. The apply uses
  // "gpt-y" so that it would otherwise change the file.
  for (const char* bad :
       {"", "[]", R"({"version":2})", R"({"version":1,"userSettings":1})", R"({"version":1,"other":1})"}) {
    write_file(record, bad);
    std::string before = file_content(file).value();
    auto applied = write_opencode_config(kBase, kKey, "gpt-y");
    ASSERT_FALSE(applied) << bad;
    EXPECT_EQ(applied.error(), "Tessary OpenCode 상태 파일이 올바르지 않습니다");
    EXPECT_FALSE(remove_opencode_config()) << bad;
    EXPECT_EQ(file_content(file), before) << bad;
  }
}

}  // namespace
}  // namespace tessary
