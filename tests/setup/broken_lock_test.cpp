// The app's settings folder cannot hold its lock file: apply still writes the
// tool's files (with a note that names the file and why), restore still
// works, and copies still exclude each other through the tool's folder lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "gateway/model_info.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply.hpp"
#include "setup/restore.hpp"
#include "support/apply_env.hpp"
#include "support/child.hpp"
#include "support/fault_fs.hpp"
#include "support/memory_credentials.hpp"
#include "support/memory_environment.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ApplyUser;
using testing::file_content;
using testing::write_file;

// The user's own OpenCode file, with no "tessary" entry, so a write shows up as that text
// appearing and a restore as it going away.
const char kUsersOwn[] = R"({"model":"mine/m","theme":"tokyo"})";

// An OpenCode apply then a restore; what they answered, and what the files
// held after each, as one text.
std::string apply_and_restore(const ApplyUser& user, const char* locale, FileSystem& fsys = system_file_system()) {
  testing::MemoryEnvironment env;
  // No environment store, so the apply does no registry cleanup.
  env.present = false;
  testing::MemoryCredentials store;
  ModelInfo alpha;
  alpha.id = "alpha";
  SetupInput input{"opencode", "http://127.0.0.1:9", "sk-new", "alpha", false, {"alpha"}};
  std::string out;
  auto applied = apply_verified_setup(input, locale, {alpha}, env, store, fsys);
  if (!applied) return "apply refused: " + applied.error();
  // Every apply note except the last is recorded.
  for (size_t i = 0; i + 1 < applied->notes.size(); ++i) out += "apply note: " + applied->notes[i] + "\n";
  if (file_content(user.opencode_file()).value_or("").find("\"tessary\"") == std::string::npos)
    out += "apply did not write the tool's file\n";
  std::error_code ec;
  // The error_code overload makes an unreadable folder count as not saved instead of throwing.
  if (fs::exists(user.settings_file(), ec)) out += "settings saved\n";
  if (!store.entries.empty()) out += "key saved\n";
  auto restored = restore_setup("opencode", locale, fsys);
  if (!restored) return out + "restore refused: " + restored.error();
  // The first restore note is skipped; only the later ones enter the text.
  for (size_t i = 1; i < restored->notes.size(); ++i) out += "restore note: " + restored->notes[i] + "\n";
  if (file_content(user.opencode_file()).value_or("").find("\"tessary\"") != std::string::npos)
    out += "restore left the gateway\n";
  // In a healthy run the text is just "settings saved\nkey saved\n". Each deviation adds its own
  // line, and a refusal ends the text with its message.
  return out;
}

// Builds the expected text for one cause, which the apply and the restore each report. For a
// folder at the lock path, it names …/config/tessary-tool/settings.lock and "a folder is in its
// place".
std::string note(const fs::path& file, const std::string& cause) {
  std::string text = "The settings lock file " + file.string() + " cannot be used (" + cause +
                     "). The entered values are not saved until it is fixed or removed.\n";
  return "apply note: " + text + "restore note: " + text;
}

// Gives the whole temporary tree to "nobody", who runs the case.
void give_to_nobody(const fs::path& root) {
  // lchown changes the owner of each link itself rather than its target; changing owners needs
  // privilege, so these cases are run by root.
  ASSERT_EQ(::chown(root.c_str(), testing::kNobody, testing::kNobody), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), testing::kNobody, testing::kNobody), 0) << entry.path();
}

// Each case breaks the settings folder in one way and expects the apply and the restore to both go
// through with the same note, naming the path and cause.
TEST(BrokenSettingsLock, ApplyWritesTheToolsFilesWithANoteAndRestoreWorks) {
  struct Case {
    const char* name;
    void (*prepare)(const ApplyUser&);  // the settings folder (config/tessary-tool) as it is found
    const char* locked_path;            // what the note names, under the user's root
    const char* cause;
    bool as_nobody;
  };
  // clang-format off
  const Case cases[] = {
      {"a folder where the lock file belongs",
       [](const ApplyUser& u) { fs::create_directories(u.root() / "config/tessary-tool/settings.lock"); },
       "config/tessary-tool/settings.lock", "a folder is in its place", false},
      {"a link where the lock file belongs",
       [](const ApplyUser& u) {
         fs::create_directories(u.root() / "config/tessary-tool");
         write_file(u.root() / "elsewhere", "");
         fs::create_symlink(u.root() / "elsewhere", u.root() / "config/tessary-tool/settings.lock");
       },
       "config/tessary-tool/settings.lock", "it is a symbolic link", false},
      {"the settings folder is a file",
       [](const ApplyUser& u) { write_file(u.root() / "config/tessary-tool", "a file"); },
       "config/tessary-tool", "part of its path is a file, not a folder", false},
      {"the settings folder has mode 0000",
       [](const ApplyUser& u) {
         // Root ignores mode bits, so this case runs as nobody, the folder's owner, whom mode 0
         // shuts out.
         fs::create_directories(u.root() / "config/tessary-tool");
         ::chown((u.root() / "config/tessary-tool").c_str(), testing::kNobody, testing::kNobody);
         ::chmod((u.root() / "config/tessary-tool").c_str(), 0);
       },
       "config/tessary-tool/settings.lock", "permission denied", true},
      {"the settings folder and lock file are root's after a sudo run",
       [](const ApplyUser& u) {
         // The tree goes to nobody first; the folder and the lock file are then created by the
         // running root user with 0700, so nobody cannot enter.
         give_to_nobody(u.root());
         fs::create_directories(u.root() / "config/tessary-tool");
         write_file(u.root() / "config/tessary-tool/settings.lock", "");
         ::chmod((u.root() / "config/tessary-tool").c_str(), 0700);
       },
       "config/tessary-tool/settings.lock", "permission denied", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    ApplyUser user;
    write_file(user.opencode_file(), kUsersOwn);
    // The tree is handed to nobody before prepare, so anything prepare creates or re-owns keeps
    // the owner prepare gave it.
    if (c.as_nobody) give_to_nobody(user.root());
    c.prepare(user);
    std::string expected = note(user.root() / c.locked_path, c.cause);
    // drop_privileges runs the scenario as nobody in a child process, and the parent keeps root
    // for the following cases.
    std::string got = c.as_nobody ? testing::run_in_child(testing::drop_privileges,
                                                          [&] { return apply_and_restore(user, "en"); })
                                  : apply_and_restore(user, "en");
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(BrokenSettingsLock, TheNoteIsInTheUsersLanguage) {
  ApplyUser user;
  write_file(user.opencode_file(), kUsersOwn);
  // The cause is a folder at the lock path; the Korean note repeats the path and the cause for
  // both apply and restore.
  fs::create_directories(user.root() / "config/tessary-tool/settings.lock");
  std::string text = "설정 잠금 파일 " + (user.root() / "config/tessary-tool/settings.lock").string() +
                     "을(를) 사용할 수 없습니다(그 자리에 폴더가 있습니다). 이 파일을 고치거나 지울 때까지 입력값은 "
                     "저장되지 않습니다.\n";
  EXPECT_EQ(apply_and_restore(user, "ko"), "apply note: " + text + "restore note: " + text);
}

// NFS without its lock service: the lock is taken on a stand-in in the
// runtime folder, and the apply saves as usual.
TEST(BrokenSettingsLock, AFileSystemWithoutLocksUsesTheRuntimeFolder) {
  ApplyUser user;
  write_file(user.opencode_file(), kUsersOwn);
  testing::FaultyFileSystem nfs;
  fs::path folder = user.opencode_file().parent_path();
  // ENOLCK on try_lock for both the lock file and the tool's folder, as on NFS without its lock
  // service.
  nfs.fault = [&](std::string_view op, const fs::path& p) {
    bool lock = p.filename() == "settings.lock" || p == folder;
    return op == "try_lock" && lock ? ENOLCK : 0;
  };
  // The runtime folder variable is saved here and put back at the end, because it changes in this
  // process.
  const char* kept = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_runtime = kept ? kept : "";
  fs::create_directories(user.root() / "run");
  ::setenv("XDG_RUNTIME_DIR", (user.root() / "run").c_str(), 1);
  std::string with_runtime = apply_and_restore(user, "en", nfs);
  // With a runtime folder, neither run adds a note, and the settings and key are saved.
  EXPECT_EQ(with_runtime, "settings saved\nkey saved\n") << "the stand-in lock guards the settings too";
  size_t stand_ins = 0;
  // Counts the ".lock" files the runs left in run/tessary-tool.
  for (const auto& entry : fs::directory_iterator(user.root() / "run/tessary-tool"))
    stand_ins += entry.path().extension() == ".lock";
  EXPECT_EQ(stand_ins, 2u) << "one for the lock file, one for the tool's folder";

  // No runtime folder: no lock can be had, nothing is changed.
  fs::remove(user.settings_file());
  ::unsetenv("XDG_RUNTIME_DIR");
  // Without a runtime folder, both locks fail with ENOLCK and the apply is refused, its message
  // naming both paths and causes.
  EXPECT_EQ(apply_and_restore(user, "en", nfs),
            "apply refused: The settings lock file " + (user.root() / "config/tessary-tool/settings.lock").string() +
                " cannot be used (the file system does not support locks), and the tool's folder " + folder.string() +
                " cannot be locked (the file system does not support locks). Nothing was changed.");
  // An unset variable stays unset; one that had a value gets it back.
  if (kept) ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

// A copy that cannot use the lock file and one that can: the tool's folder
// lock keeps them apart, whichever comes first. A copy that can have
// neither lock changes nothing and says why.
TEST(BrokenSettingsLock, CopiesStillExcludeEachOther) {
  ApplyUser user;
  write_file(user.opencode_file(), kUsersOwn);
  fs::path folder = user.opencode_file().parent_path();
  testing::FaultyFileSystem no_lock_file;
  // EACCES only when opening settings.lock, so this copy falls back to the tool's folder lock.
  no_lock_file.fault = [](std::string_view op, const fs::path& p) {
    return op == "open_lock_file" && p.filename() == "settings.lock" ? EACCES : 0;
  };
  for (bool broken_first : {true, false}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
      auto guard = broken_first ? lock_settings_for_tool(folder, false, true, no_lock_file)
                                : lock_settings_for_tool(folder, false, true);
      // The holder answers 'y' only if it got the lock and reports a problem exactly when it used
      // the broken file system.
      char c = guard && guard->problem().has_value() == broken_first ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // The second copy uses the other file system and waits 300 ms; either way it has to time out
    // against the holder.
    auto second = broken_first
                      ? lock_settings_for_tool(folder, false, true, system_file_system(),
                                               std::chrono::milliseconds(300))
                      : lock_settings_for_tool(folder, false, true, no_lock_file, std::chrono::milliseconds(300));
    EXPECT_EQ(second.ok() ? "taken" : second.error(), "Settings lock unavailable") << broken_first;
    EXPECT_EQ(second.kind<SettingsLockFailure>(), SettingsLockFailure::timed_out) << broken_first;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
  }

  // The lock file open fails with EISDIR and opening the tool's folder fails with EACCES, so
  // neither lock can be had.
  testing::FaultyFileSystem neither;
  neither.fault = [&](std::string_view op, const fs::path& p) {
    if (op == "open_lock_file") return EISDIR;
    return op == "open_existing" && p == folder ? EACCES : 0;
  };
  // Refused at once with kind no_lock and a Korean message naming both paths and both causes.
  auto refused = lock_settings_for_tool(folder, false, false, neither);
  EXPECT_EQ(refused.ok() ? "taken" : refused.error(),
            "설정 잠금 파일 " + (user.root() / "config/tessary-tool/settings.lock").string() +
                "을(를) 사용할 수 없고(그 자리에 폴더가 있습니다) 도구 폴더 " + folder.string() +
                "도 잠글 수 없어(권한이 없습니다) 아무것도 바꾸지 않았습니다.");
  EXPECT_EQ(refused.kind<SettingsLockFailure>(), SettingsLockFailure::no_lock);
}

}  // namespace
}  // namespace tessary
