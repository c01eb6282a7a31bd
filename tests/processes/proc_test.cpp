// The inspection on this machine's real process list.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "fake_tools.hpp"
#include "processes/inspect.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

using namespace tessary::testing;

// The state letter is read two characters after the last ')', because the name in parentheses may
// itself hold spaces or ')'. In "123 (sleep) S 1 ..." the ')' is at index 10, so the state is 'S'
// at index 12; 0 is returned if the file cannot be read or the line is too short.
char proc_state(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// A failed inspection is recorded and an empty list returned, so the lookups that follow fail
// rather than crash.
std::vector<RunningProcess> inspect(const char* tool) {
  auto r = inspect_tool_processes(tool);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : std::vector<RunningProcess>{};
}

// Only the plain name, the ".exe" name and a three-part version under claude/versions count as
// Claude Code; "2.1.3-beta", "2.1" and a codex copy do not.
TEST(RealProcesses, CopiesNamedLikeTheToolsAreListed) {
  TempDir t;
  auto versions = t / "home/.local/share/claude/versions";
  auto claude = start_sleeping_copy(t / "bin/claude");
  auto claude_exe = start_sleeping_copy(t / "npm/bin/claude.exe");
  auto versioned = start_sleeping_copy(versions / "2.1.3");
  auto beta = start_sleeping_copy(versions / "2.1.3-beta");
  auto short_version = start_sleeping_copy(versions / "2.1");
  auto codex = start_sleeping_copy(t / "bin/codex");
  // Taken after the starts, so each start time must lie between now - 60 and now + 1, the extra
  // second allowing for rounding.
  uint64_t now = static_cast<uint64_t>(std::time(nullptr));

  auto first = inspect("claude");
  for (auto* fake : {&claude, &claude_exe, &versioned}) {
    auto* p = find_pid(first, fake->pid());
    ASSERT_NE(p, nullptr) << fake->pid();
    EXPECT_EQ(p->program, "claude");
    EXPECT_EQ(p->name, "Claude Code");
    EXPECT_FALSE(p->isApp);
    EXPECT_LE(p->startedAt, now + 1);
    EXPECT_GE(p->startedAt + 60, now);
  }
  EXPECT_EQ(find_pid(first, claude.pid())->executable, (t / "bin/claude").string());
  EXPECT_EQ(find_pid(first, versioned.pid())->executable, (versions / "2.1.3").string());
  for (auto* fake : {&beta, &short_version, &codex}) EXPECT_EQ(find_pid(first, fake->pid()), nullptr);
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));

  // The same records, start times included, in a later snapshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // After more than a second has passed, equal records, start time included, show the start time
  // is not rebuilt from the current clock on each snapshot.
  auto second = inspect("claude");
  for (auto* fake : {&claude, &claude_exe, &versioned}) {
    ASSERT_NE(find_pid(second, fake->pid()), nullptr);
    EXPECT_EQ(*find_pid(second, fake->pid()), *find_pid(first, fake->pid()));
  }

  // The codex copy is listed only under codex, and the claude copy only under claude.
  auto codex_list = inspect("codex");
  ASSERT_NE(find_pid(codex_list, codex.pid()), nullptr);
  EXPECT_EQ(find_pid(codex_list, codex.pid())->name, "Codex");
  EXPECT_EQ(find_pid(codex_list, claude.pid()), nullptr);
}

TEST(RealProcesses, AnotherUsersProcessIsLeftOut) {
  TempDir t;
  ::chmod(t.path().c_str(), 0755);
  // The folders are made readable and searchable by everyone so the unprivileged uid 65534 can
  // reach the copy.
  copy_program("/bin/sleep", t / "other/claude");
  ::chmod((t / "other").c_str(), 0755);
  // setpriv runs the claude copy as uid and gid 65534, so it matches by path but belongs to
  // another user.
  auto other = start_fake("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", (t / "other/claude").string(), "300"});
  auto mine = start_sleeping_copy(t / "mine/claude");
  ASSERT_TRUE(other.child && mine.child);
  // setpriv replaces itself with the program.
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : snapshot_processes())
      if (e.pid == other.pid()) return e.executable == (t / "other/claude").string() && e.owner == "65534";
    return false;
  }));
  // Only the user's own copy may appear; the other user's copy must not cause an error either.
  auto list = inspect("claude");
  EXPECT_EQ(find_pid(list, other.pid()), nullptr);
  EXPECT_NE(find_pid(list, mine.pid()), nullptr);
}

// A copy of /bin/true ends at once and, not being reaped yet, stays a zombie; it must be skipped
// without failing the inspection.
TEST(RealProcesses, ZombieIsLeftOutWithoutError) {
  TempDir t;
  copy_program("/bin/true", t / "bin/claude");
  auto zombie = start_fake((t / "bin/claude").string(), {});
  ASSERT_TRUE(zombie.child);
  ASSERT_TRUE(eventually([&] { return proc_state(zombie.pid()) == 'Z'; }));
  auto list = inspect("claude");
  EXPECT_EQ(find_pid(list, zombie.pid()), nullptr);
}

// The binary is removed while it runs; the record must still show the path it was started from.
TEST(RealProcesses, DeletedBinaryIsListedUnderItsPath) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "old/claude");
  std::filesystem::remove(t / "old/claude");
  auto list = inspect("claude");
  auto* p = find_pid(list, fake.pid());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->executable, (t / "old/claude").string());
}

// Node is started through the .bin link with a relative path, and through a relative script path
// from inside node_modules; both must still be recognised as their tool's script.
TEST(RealProcesses, NodeRunningAToolScriptThroughNpmsLink) {
  TempDir t;
  auto project = t / "project";
  write_file(project / "node_modules/@openai/codex/bin/codex.js", "setTimeout(() => {}, 300000);\n");
  write_file(project / "node_modules/@anthropic-ai/claude-code/cli.js", "setTimeout(() => {}, 300000);\n");
  std::filesystem::create_directories(project / "node_modules/.bin");
  std::filesystem::create_symlink("../@openai/codex/bin/codex.js", project / "node_modules/.bin/codex");
  auto codex = start_fake("/bin/sh",
                          {"-c", "cd '" + project.string() + "' && exec node ./node_modules/.bin/codex app-server"});
  auto claude = start_fake(
      "/bin/sh", {"-c", "cd '" + project.string() + "/node_modules' && exec node @anthropic-ai/claude-code/cli.js"});
  ASSERT_TRUE(codex.child && claude.child);
  std::vector<RunningProcess> codex_list, claude_list;
  ASSERT_TRUE(eventually([&] {
    codex_list = inspect("codex");
    claude_list = inspect("claude");
    return find_pid(codex_list, codex.pid()) && find_pid(claude_list, claude.pid());
  }));
  EXPECT_EQ(find_pid(codex_list, codex.pid())->program, "codex");
  // For a script the listed executable is the runtime, not the script.
  EXPECT_EQ(std::filesystem::path(find_pid(codex_list, codex.pid())->executable).filename(), "node");
  EXPECT_EQ(find_pid(codex_list, claude.pid()), nullptr);
  EXPECT_EQ(find_pid(claude_list, codex.pid()), nullptr);
}

// The invoke program's output must contain the exact record that inspection gives, inside a JSON
// array.
TEST(RealProcesses, InvokeListsAFakeClaudeButNeverItself) {
  TempDir t;
  auto fake = start_sleeping_copy(t / "bin/claude");
  auto expected = inspect("claude");
  auto* record = find_pid(expected, fake.pid());
  ASSERT_NE(record, nullptr);

  auto r = run_invoke({"inspect_running_processes", R"({"tool":"claude"})"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(serialize_running_process(*record)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.front(), '[');

  // The same program copied under the tool's name skips its own process.
  copy_program(build_dir() + "/tessary-invoke", t / "self/claude");
  auto self = testing::run_program((t / "self/claude").string(), {"inspect_running_processes", R"({"tool":"claude"})"});
  EXPECT_EQ(self.exit_code, 0);
  EXPECT_NE(self.out.find(serialize_running_process(*record)), std::string::npos) << self.out;
  EXPECT_EQ(self.out.find((t / "self/claude").string()), std::string::npos) << self.out;

  // A tool name in the wrong case exits with code 1 and prints the error as a JSON string.
  auto unknown = run_invoke({"inspect_running_processes", R"({"tool":"Codex"})"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, R"("Unknown tool")");
}

}  // namespace
}  // namespace tessary
