// A journal that no killed write of ours left: put beside a tool's file (a
// cloned project used as the tool's folder, say), it changes nothing
// outside that tool's own files, and the apply and restore go on. A journal
// place that is a folder does not stop them either.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "files/file_writer.hpp"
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

struct Tool {
  const char* name;
  std::function<fs::path(const ApplyUser&)> file;   // the tool's own file
  std::function<fs::path(const ApplyUser&)> other;  // another tool's
};

const Tool kTools[] = {
    {"claude", [](const ApplyUser& u) { return u.claude_settings(); },
     [](const ApplyUser& u) { return u.codex_config(); }},
    {"codex", [](const ApplyUser& u) { return u.codex_config(); },
     [](const ApplyUser& u) { return u.claude_settings(); }},
    // A cloned project as OpenCode's folder.
    {"opencode",
     [](const ApplyUser& u) {
       setenv("OPENCODE_CONFIG_DIR", (u.root() / "project").c_str(), 1);
       return u.root() / "project/opencode.json";
     },
     [](const ApplyUser& u) { return u.codex_config(); }},
};

// The user's files outside the tool's own: path -> text.
std::map<fs::path, std::string> users_files(const ApplyUser& user, const Tool& tool) {
  return {{user.root() / "home/.bashrc", "export PATH=mine\n"},
          {user.root() / "home/.profile", "profile text\n"},
          {user.root() / "outside/empty", ""},
          {tool.other(user), tool.name == std::string("codex") ? "{\"theme\":\"dark\"}" : "model = \"o3\"\n"}};
}

TEST(PlantedJournal, BesideAToolsFileItWritesNothingOutsideThatToolsOwnFiles) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    ApplyUser user;
    fs::path file = tool.file(user);
    const std::string own = tool.name == std::string("codex") ? "model = \"o3\"\n" : "{\"theme\":\"dark\"}";
    write_file(file, own);
    auto theirs = users_files(user, tool);
    for (const auto& [path, text] : theirs) write_file(path, text);
    // Each outside file as a write of ours would have left it half done: a
    // planted text for ~/.bashrc and the empty file, ~/.profile as new, an
    // older text of the other tool's file; the tool's file not yet written.
    json files = json::array();
    auto entry = [&](const fs::path& p, const json& before, const std::string& now) {
      files.push_back(
          {{"path", p.string()}, {"before", before}, {"after", content_hash(now)}, {"backupBefore", nullptr}});
    };
    entry(user.root() / "home/.bashrc", "planted\n", theirs[user.root() / "home/.bashrc"]);
    entry(user.root() / "home/.profile", nullptr, theirs[user.root() / "home/.profile"]);
    entry(user.root() / "outside/empty", "planted line\n", "");
    entry(tool.other(user), "older = 1\n", theirs[tool.other(user)]);
    entry(file, own, "ours");
    write_file(journal_path_for(file), json{{"version", 1}, {"files", files}}.dump());

    auto applied = testing::apply_tool(tool.name, "alpha");
    ASSERT_TRUE(applied) << applied.error();
    for (const auto& [path, text] : theirs) EXPECT_EQ(file_content(path), text) << path;
    EXPECT_FALSE(fs::exists(journal_path_for(file)));
    auto restored = testing::restore_tool(tool.name);
    ASSERT_TRUE(restored) << restored.error();
    for (const auto& [path, text] : theirs) EXPECT_EQ(file_content(path), text) << path;
    unsetenv("OPENCODE_CONFIG_DIR");
  }
}

// Not ours: it stays as it is, and so does what is in it.
TEST(PlantedJournal, AFolderInItsPlaceStopsNeitherApplyNorRestore) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    ApplyUser user;
    fs::path file = tool.file(user);
    fs::path journal = journal_path_for(file);
    write_file(journal / "notes.txt", "mine");
    auto applied = testing::apply_tool(tool.name, "alpha");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_NE(file_content(file).value_or("").find("alpha"), std::string::npos);
    auto restored = testing::restore_tool(tool.name);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(file_content(file).value_or("").find("alpha"), std::string::npos);
    EXPECT_EQ(file_content(journal / "notes.txt"), "mine");
    unsetenv("OPENCODE_CONFIG_DIR");
  }
}

}  // namespace
}  // namespace tessary
