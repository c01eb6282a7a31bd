/*
 * Checks how the settings file is read, where it is found, and how it is written. A reading that
 * fails on type or syntax gives the defaults, while bytes that are not valid UTF-8 or a file that
 * cannot be read gives a rejection naming the path. Saving writes a fixed layout with mode 0600,
 * writes through a link without replacing it, and leaves the old file whole when the disk fills.
 * Cases that need another user or a small disk run their body in a child process.
 */
#include "settings/app_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "settings/saved_key.hpp"
#include "support/child.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"
#include "support/memory_credentials.hpp"
#include "support/settings_home.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::file_content;
using testing::SettingsFile;
using testing::write_file;

// The answer when there is no file or it is refused on type or syntax: every text is empty, models
// is an empty object and requiresOpenaiAuth is true, with keys in the saved order.
constexpr const char* kDefaults =
    R"({"tool":"","endpoint":"","model":"","models":{},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})";

// A file is taken whole or not at all. Missing keys keep their defaults and extra keys are
// ignored, but one wrongly typed value, a repeated key, text after the value, a byte order mark or
// a cut-off file gives all the defaults. A non-blank tool and model add models[tool] = model,
// untrimmed, unless that entry already exists.
TEST_F(SettingsFile, ReadingIsLenientPerKeyAndStrictPerType) {
  // The array form is positional: tool, endpoint, model, models, requiresOpenaiAuth, mcpTool,
  // mcpEndpoint. Fewer than seven items keep the defaults for the rest, an eighth item refuses the
  // file, and back-fill works as it does for the object form.
  const struct {
    const char* name;
    // nullopt means no file at all, while an empty string means a file with no bytes.
    std::optional<std::string> file;
    const char* answer;
  } cases[] = {
      {"no file", std::nullopt, kDefaults},
      {"an empty file", "", kDefaults},
      {"tool and model back-fill models", R"({"tool":"codex","model":"gpt-5"})",
       R"({"tool":"codex","endpoint":"","model":"gpt-5","models":{"codex":"gpt-5"},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"a blank tool gets no back-fill", R"({"tool":" \t","model":"gpt-5"})",
       R"({"tool":" \t","endpoint":"","model":"gpt-5","models":{},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"Unicode blanks are blank too", "{\"tool\":\"codex\",\"model\":\"\xE3\x80\x80\"}",
       "{\"tool\":\"codex\",\"endpoint\":\"\",\"model\":\"\xE3\x80\x80\",\"models\":{},\"requiresOpenaiAuth\":true,"
       "\"mcpTool\":\"\",\"mcpEndpoint\":\"\"}"},
      {"back-fill keeps untrimmed texts", R"({"tool":"codex ","model":" m"})",
       R"({"tool":"codex ","endpoint":"","model":" m","models":{"codex ":" m"},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"an existing entry is never changed", R"({"tool":"codex","model":"b","models":{"codex":"a","claude":"c"}})",
       R"({"tool":"codex","endpoint":"","model":"b","models":{"claude":"c","codex":"a"},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"requiresOpenaiAuth false stays false",
       R"({"requiresOpenaiAuth":false,"mcpTool":"codex","mcpEndpoint":"https://m"})",
       R"({"tool":"","endpoint":"","model":"","models":{},"requiresOpenaiAuth":false,"mcpTool":"codex","mcpEndpoint":"https://m"})"},
      {"an extra key is ignored", R"({"tool":"claude","extra":[1,{"a":null}]})",
       R"({"tool":"claude","endpoint":"","model":"","models":{},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"the array form", R"(["claude","https://gw","m"])",
       R"({"tool":"claude","endpoint":"https://gw","model":"m","models":{"claude":"m"},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"the whole array form", R"(["","e","",{"x":"y"},false,"claude","u"])",
       R"({"tool":"","endpoint":"e","model":"","models":{"x":"y"},"requiresOpenaiAuth":false,"mcpTool":"claude","mcpEndpoint":"u"})"},
      {"non-ASCII and escapes kept", R"({"endpoint":"https://게이트\"웨이\u0001"})",
       R"({"tool":"","endpoint":"https://게이트\"웨이\u0001","model":"","models":{},"requiresOpenaiAuth":true,"mcpTool":"","mcpEndpoint":""})"},
      {"a trailing comma", R"({"tool":"claude",})", kDefaults},
      {"a number for a text", R"({"tool":5})", kDefaults},
      {"null for a text", R"({"tool":"claude","model":null})", kDefaults},
      {"a text for the flag", R"({"requiresOpenaiAuth":"false"})", kDefaults},
      {"a model that is not a text", R"({"models":{"codex":1}})", kDefaults},
      {"models as an array", R"({"models":[]})", kDefaults},
      {"a repeated key", R"({"tool":"claude","tool":"codex"})", kDefaults},
      {"text after the value", R"({"tool":"claude"} x)", kDefaults},
      {"two values", R"({"tool":"claude"}{})", kDefaults},
      {"a top-level text", R"("claude")", kDefaults},
      {"a top-level number", "1", kDefaults},
      {"a top-level null", "null", kDefaults},
      {"an array too long", R"(["","","",{},true,"","",""])", kDefaults},
      {"a wrong type in the array", R"(["claude",1])", kDefaults},
      {"a byte order mark", "\xEF\xBB\xBF{\"tool\":\"claude\"}", kDefaults},
      {"truncated by a write cut short", "{\n  \"tool\": \"claude\",\n  \"endp", kDefaults},
  };
  // The file is removed before each case, so text left by one case never leaks into a no-file
  // case.
  for (const auto& c : cases) {
    fs::remove(file());
    if (c.file) write_file(file(), *c.file);
    EXPECT_EQ(answer(), c.answer) << c.name;
  }
}

// A byte that is not valid UTF-8 is a read failure reported with the file's path, not a fall-back
// to the defaults.
TEST_F(SettingsFile, UnreadableFileRejectsWithItsPath) {
  write_file(file(), "{\"tool\":\"\xff\"}");
  EXPECT_EQ(answer(), "rejected " + file().native() + " 읽기 실패: stream did not contain valid UTF-8");
  ::mkfifo((home_ / "fifo").c_str(), 0600);
  fs::remove(file());
  // The settings path becomes a link to a FIFO that has no writer; a load that blocked on it would
  // hang this test, so only the rejected prefix is checked.
  fs::create_symlink(home_ / "fifo", file());
  EXPECT_EQ(answer().rfind("rejected ", 0), 0u);  // refused, never blocks
}

// What keeps the file from being looked at is no error: the defaults, no
// message. What keeps a file that is there from being read still is.
TEST_F(SettingsFile, AFileThatCannotBeLookedAtGivesTheDefaults) {
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a file where the settings folder belongs", [&] { write_file(home_ / "config/tessary-tool", "x"); }},
      {"a file where the config home belongs", [&] { write_file(home_ / "config", "x"); }},
      {"a dangling link",
       [&] {
         fs::create_directories(file().parent_path());
         fs::create_symlink(home_ / "nowhere.json", file());
       }},
      {"a link loop",
       [&] {
         fs::create_directories(file().parent_path());
         fs::create_symlink(file(), file());
       }},
  };
  // Each case starts with no config folder, so the file or link from one case does not mask the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_ / "config");
    c.make();
    EXPECT_EQ(answer(), kDefaults);
  }
  // A settings folder the user may not enter (root enters any: the load runs
  // as an unprivileged user).
  fs::remove_all(home_ / "config");
  write_file(file(), R"({"tool":"claude"})");
  // Home and config stay enterable for the other user, so the only thing that stops the load is
  // the settings folder, which is set to mode 0 next.
  for (const fs::path& dir : {home_.path(), home_ / "config"}) ::chmod(dir.c_str(), 0755);
  ::chmod(file().parent_path().c_str(), 0);
  // The load runs in a child that drops privileges, so the mode-0 folder truly cannot be entered;
  // its mode is restored to 0700 right after, before the expectation.
  std::string got = testing::run_in_child(testing::drop_privileges, [] {
    auto loaded = load_app_settings();
    return loaded ? app_settings_json(*loaded) : "rejected " + loaded.error();
  });
  ::chmod(file().parent_path().c_str(), 0700);
  EXPECT_EQ(got, kDefaults);
}

// The base directory rules: a relative XDG_CONFIG_HOME is ignored. A
// relative HOME is taken from the current folder, as the tools take it.
TEST_F(SettingsFile, RelativeConfigHomeFallsBackToDotConfig) {
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // A relative XDG_CONFIG_HOME counts as unset: both cases resolve to HOME's .config.
  EXPECT_EQ(app_settings_path().value(), home_ / ".config/tessary-tool/settings.json");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(app_settings_path().value(), home_ / ".config/tessary-tool/settings.json");
  auto before = std::filesystem::current_path();
  // A relative HOME resolves against the current folder, so the folder is switched to home_ for
  // the call and restored before checking; "rel" becomes home_/rel.
  std::filesystem::current_path(home_.path());
  ::setenv("HOME", "rel", 1);
  auto relative_home = app_settings_path();
  std::filesystem::current_path(before);
  EXPECT_EQ(relative_home.value(), home_ / "rel/.config/tessary-tool/settings.json");
}

// The saved text uses two-space indents, keys in a fixed order, models sorted by byte value so
// that "Z" precedes "claude", UTF-8 written as is, and no final newline; loading it gives back
// equal settings.
TEST_F(SettingsFile, SavedLayoutAndRoundTrip) {
  AppSettings s;
  s.tool = "claude";
  s.endpoint = "https://gw.example";
  s.model = "모델";
  s.models = {{"codex", "x"}, {"claude", "모델"}, {"Z", "z"}};
  s.requiresOpenaiAuth = false;
  s.mcpTool = "codex";
  ASSERT_TRUE(save_app_settings(s).ok());
  EXPECT_EQ(file_content(file()),
            "{\n"
            "  \"tool\": \"claude\",\n"
            "  \"endpoint\": \"https://gw.example\",\n"
            "  \"model\": \"모델\",\n"
            "  \"models\": {\n"
            "    \"Z\": \"z\",\n"
            "    \"claude\": \"모델\",\n"
            "    \"codex\": \"x\"\n"
            "  },\n"
            "  \"requiresOpenaiAuth\": false,\n"
            "  \"mcpTool\": \"codex\",\n"
            "  \"mcpEndpoint\": \"\"\n"
            "}");
  EXPECT_EQ(load_app_settings().value(), s);
  struct stat st;
  ::stat(file().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The defaults save with an empty models object kept on one line.
  ASSERT_TRUE(save_app_settings(AppSettings{}).ok());
  EXPECT_EQ(file_content(file()),
            "{\n  \"tool\": \"\",\n  \"endpoint\": \"\",\n  \"model\": \"\",\n  \"models\": {},\n"
            "  \"requiresOpenaiAuth\": true,\n  \"mcpTool\": \"\",\n  \"mcpEndpoint\": \"\"\n}");
}

TEST_F(SettingsFile, SaveFailuresAndLinks) {
  // The settings folder's place is taken by a file.
  write_file(home_ / "config/tessary-tool", "x");
  auto r = save_app_settings(AppSettings{});
  // A failed save answers with the path it could not create, a fixed label and the OS message with
  // its errno, here 20 because a file sits where the folder belongs.
  EXPECT_EQ(r.ok() ? "ok" : r.error(),
            (home_ / "config/tessary-tool").native() + " 생성 실패: Not a directory (os error 20)");
  fs::remove(home_ / "config/tessary-tool");

  // A settings file that is a link (dotfiles) stays a link.
  write_file(home_ / "dotfiles/settings.json", "{}");
  fs::create_directories(file().parent_path());
  // The settings path is a link into another folder: the save writes through it, the link stays in
  // place, and the load reads the new tool.
  fs::create_symlink(home_ / "dotfiles/settings.json", file());
  AppSettings s;
  s.tool = "codex";
  ASSERT_TRUE(save_app_settings(s).ok());
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(load_app_settings()->tool, "codex");
  EXPECT_FALSE(fs::exists(home_ / "dotfiles/settings.json.tessary.bak"));  // no backup for our own file
}

// A save cut short (here by a full disk) keeps every value saved before.
TEST_F(SettingsFile, SaveCutShortKeepsTheOldFile) {
  // The child first mounts a 64 KiB tmpfs over home_, so the small first save fits while the
  // second, with a 256 KiB endpoint, runs out of space.
  std::string got = testing::run_in_child([&] { return testing::mount_small_tmpfs(home_.path(), 64 * 1024); },
                                          [&]() -> std::string {
                                            AppSettings old;
                                            old.tool = "claude";
                                            old.mcpEndpoint = "https://mcp";
                                            if (!save_app_settings(old).ok()) return "first save failed";
                                            AppSettings big = old;
                                            big.endpoint = std::string(256 * 1024, 'e');
                                            auto r = save_app_settings(big);
                                            auto loaded = load_app_settings();
                                            std::string leftovers;
                                            // Lists every name left in the settings folder, to
                                            // show that the failed save leaves no partial or
                                            // temporary file behind.
                                            for (const auto& e : fs::directory_iterator(file().parent_path()))
                                              leftovers += " " + e.path().filename().native();
                                            return (r.ok() ? "saved" : r.error()) + "\n" +
                                                   (loaded && *loaded == old ? "old values" : "lost") + "\n" +
                                                   leftovers;
                                          });
  // Expected: errno 28 with the path, the first save's values still loaded, and settings.json as
  // the only entry.
  EXPECT_EQ(got, file().native() + " 쓰기 실패: No space left on device (os error 28)\nold values\n settings.json");
}

// The invoke binary, with HOME and XDG_CONFIG_HOME pointing into an empty temporary folder,
// answers the defaults and exits 0.
TEST(LoadSettingsInvoke, EmptyConfigHomeAnswersTheDefaults) {
  testing::TempDir home;
  auto r = testing::run_invoke({"load_settings", "{}"},
                               {{"HOME", home.path().native()}, {"XDG_CONFIG_HOME", (home / "config").native()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kDefaults);
  EXPECT_TRUE(fs::is_empty(home.path()));  // loading writes nothing
}

}  // namespace
}  // namespace tessary
