/*
 * Tests how the tools' executables are found. search_dirs_for builds a folder list from a PATH
 * string and a home folder, find_executable looks through such folders, and resolve_cli_path is
 * checked for each known tool. detect_tools is tested both through the invoke command's JSON
 * output and by direct calls. Fake tools are shell scripts in temporary folders. Some tests set
 * PATH and HOME in this process's own environment, which later tests in the same program then
 * inherit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "support/invoke.hpp"
#include "support/registered_tools.hpp"
#include "support/temp_dir.hpp"
#include "tools/detect.hpp"
#include "tools/tool_search.hpp"

namespace tessary {
namespace {

using testing::TempDir;
using testing::write_file;
using testing::write_script;
namespace fs = std::filesystem;

// Strings compare directly with the expected vectors and print readably on failure.
std::vector<std::string> strings(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

// The expected order is PATH entries, then kUserToolDirs under home, then every entry of
// .nvm/versions/node with "/bin" appended.
TEST(SearchDirs, PathEntriesThenProfileFoldersThenNodeVersions) {
  TempDir home;
  fs::create_directories(home / ".nvm/versions/node/v20.1.0");
  fs::create_directories(home / ".nvm/versions/node/v22.3.0");
  write_file(home / ".nvm/versions/node/README", "");  // entries are not checked to be folders

  // Empty, "relative" and "./x" entries are dropped. The repeated "/a" stays where it appears, and
  // "/c/" keeps its slash, giving {"/a", "/b", "/a", "/c/"}.
  auto dirs = strings(search_dirs_for("/a::/b:relative:./x:/a:/c/:", home.path()));
  std::vector<std::string> expected = {"/a", "/b", "/a", "/c/"};
  for (auto dir : kUserToolDirs) expected.push_back((home.path() / std::string(dir)).string());
  // The 3 extra folders are README and the two version folders.
  ASSERT_EQ(dirs.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(dirs.begin(), dirs.begin() + static_cast<long>(expected.size())), expected);
  std::vector<std::string> nvm(dirs.begin() + static_cast<long>(expected.size()), dirs.end());
  // The node entries are sorted because the order a folder is listed in is not fixed.
  std::sort(nvm.begin(), nvm.end());
  auto node = (home / ".nvm/versions/node").string();
  // README, a file, still gets "/bin" appended.
  EXPECT_EQ(nvm, (std::vector<std::string>{node + "/README/bin", node + "/v20.1.0/bin", node + "/v22.3.0/bin"}));
}

TEST(SearchDirs, MissingPathOrProfile) {
  TempDir home;  // no node-version folder: nothing more is added
  // Without PATH only the profile folders remain, from .local/bin to bin.
  auto profile_only = strings(search_dirs_for(std::nullopt, home.path()));
  ASSERT_EQ(profile_only.size(), kUserToolDirs.size());
  EXPECT_EQ(profile_only.front(), (home / ".local/bin").string());
  EXPECT_EQ(profile_only.back(), (home / "bin").string());
  // Without a home only PATH entries remain. An empty PATH and no home give nothing.
  EXPECT_EQ(strings(search_dirs_for("/usr/bin", std::nullopt)), std::vector<std::string>{"/usr/bin"});
  EXPECT_TRUE(search_dirs_for(std::nullopt, std::nullopt).empty());
  EXPECT_TRUE(search_dirs_for("", std::nullopt).empty());
}

// The first folder, in the order given, holding an executable regular file with exactly that name
// wins. Folders, non-executable files and other names are passed over.
TEST(FindExecutable, FirstFolderWinsAndOnlyExecutableFilesCount) {
  TempDir t;
  write_script(t / "a/claude", "exit 0");
  write_script(t / "b/claude", "exit 0");
  fs::create_directories(t / "a/codex");  // a folder named like the tool
  write_script(t / "b/codex", "exit 0");
  write_file(t / "a/opencode", "#!/bin/sh\n");   // not executable
  write_script(t / "b/opencode.exe", "exit 0");  // another name
  write_script(t / "real/tool", "exit 0");
  fs::create_directories(t / "links");
  fs::create_symlink(t / "real/tool", t / "links/linked");
  fs::create_symlink(t / "missing", t / "links/dangling");
  fs::create_symlink(t / "a/codex", t / "links/dirlink");

  std::vector<fs::path> ab = {t / "a", t / "b"};
  const struct {
    const char* program;
    std::vector<fs::path> dirs;
    std::optional<std::string> found;
  } cases[] = {
      {"claude", ab, (t / "a/claude").string()},
      {"claude", {t / "b", t / "a"}, (t / "b/claude").string()},
      {"codex", ab, (t / "b/codex").string()},
      {"opencode", ab, std::nullopt},
      {"linked", {t / "links"}, (t / "links/linked").string()},  // the link's own path
      {"dangling", {t / "links"}, std::nullopt},
      {"dirlink", {t / "links"}, std::nullopt},
      {"claude", {t / "nowhere", t / "a"}, (t / "a/claude").string()},
      {"claude", {}, std::nullopt},
  };
  // a/codex is a folder, so b's codex is found. A link to an executable is returned under its own
  // path, while dangling links, links to folders and missing folders are skipped.
  for (const auto& c : cases) EXPECT_EQ(find_executable(c.program, c.dirs), c.found) << c.program;
}

TEST(ResolveCliPath, OnlyToolsWhoseCommandLineRunsAreSearched) {
  TempDir t;
  // PATH holds only this folder, with a script for every known tool. setenv changes the
  // environment for the rest of this program.
  for (const ToolFacts* tool : known_tools()) write_script(t / "bin" / std::string(tool->id), "exit 0");
  setenv("PATH", (t / "bin").c_str(), 1);
  setenv("HOME", (t / "home").c_str(), 1);
  ASSERT_FALSE(known_tools().empty());
  for (const ToolFacts* tool : known_tools()) {
    // A tool whose runs_cli is false gets nullopt even though its script is on PATH.
    auto expected = tool->runs_cli ? std::optional((t / "bin" / std::string(tool->id)).string()) : std::nullopt;
    EXPECT_EQ(resolve_cli_path(*tool), expected) << tool->id;
  }
}

TEST(DetectTools, ThreeRowsInOrderWithVersions) {
  TempDir t;
  write_script(t / "bin/claude", "printf '\\r\\n  2.1.3 (Claude Code)  \\r\\n'");
  write_script(t / "home/.local/bin/opencode", "echo 'oops' >&2; exit 1");
  fs::create_directories(t / "home");
  auto r = testing::run_invoke({"detect_tools", "{}"},
                               {{"PATH", (t / "bin").string()}, {"HOME", (t / "home").string()}});
  EXPECT_EQ(r.exit_code, 0);
  std::string claude = (t / "bin/claude").string();
  std::string opencode = (t / "home/.local/bin/opencode").string();
  // claude's CRLF and padded version is trimmed. opencode is found in the profile's .local/bin,
  // but its failing version command leaves version null while installed stays true. codex is
  // nowhere, so its row is all false and null.
  EXPECT_EQ(r.out, "[{\"id\":\"claude\",\"installed\":true,\"version\":\"2.1.3 (Claude Code)\",\"path\":\"" + claude +
                       "\",\"cliInstalled\":true,\"appInstalled\":false,\"appPath\":null},"
                       "{\"id\":\"codex\",\"installed\":false,\"version\":null,\"path\":null,\"cliInstalled\":false,"
                       "\"appInstalled\":false,\"appPath\":null},"
                       "{\"id\":\"opencode\",\"installed\":true,\"version\":null,\"path\":\"" +
                       opencode + "\",\"cliInstalled\":true,\"appInstalled\":false,\"appPath\":null}]");
}

// Each probe keeps its own 5-second limit, and they run side by side: every
// tool hanging costs one limit, not one each.
TEST(DetectTools, HangingVersionCommandsAreProbedSideBySide) {
  TempDir t;
  std::vector<std::string> names;
  for (const ToolFacts* tool : known_tools()) names.emplace_back(tool->id);
  // Each known tool's version command sleeps for 300 s.
  for (const auto& name : names) write_script(t / "bin" / name, "/bin/sleep 300");
  fs::create_directories(t / "home");
  auto start = std::chrono::steady_clock::now();
  auto r = testing::run_invoke({"detect_tools", "{}"},
                               {{"PATH", (t / "bin").string()}, {"HOME", (t / "home").string()}});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 0);
  // Every hung tool is still listed as installed at its path, with a null version.
  for (const auto& name : names)
    EXPECT_NE(r.out.find("\"installed\":true,\"version\":null,\"path\":\"" + (t / "bin" / name).string() + "\""),
              std::string::npos)
        << r.out;
  // The 9 s bound lies below two 5 s limits, so even two probes run one after the other would fail
  // it.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(9));
}

TEST(DetectTools, NothingFoundWithoutPathOrProfile) {
  // This changes the process's own environment for any tests that follow.
  unsetenv("PATH");
  setenv("HOME", "/nonexistent-tessary-home", 1);
  auto rows = detect_tools();
  // There is one row per known tool, in known_tools order.
  ASSERT_EQ(rows.size(), known_tools().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, known_tools()[i]->id);
    EXPECT_FALSE(rows[i].installed);
    // With no app found, installed must equal cliInstalled.
    EXPECT_EQ(rows[i].installed, rows[i].cliInstalled);
    EXPECT_FALSE(rows[i].version || rows[i].path || rows[i].appPath || rows[i].appInstalled);
  }
}

}  // namespace
}  // namespace tessary
