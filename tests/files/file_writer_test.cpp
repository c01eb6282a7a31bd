/*
 * Tests the config file writer. It covers single writes with a backup, the checks that stop a
 * write when another program saved the file after it was read, stale-retry, multi-file
 * transactions with a journal kept beside the last file, and the sweep of temporary files left by
 * killed writes. The helpers tree and changes describe the folder before and after each action, so
 * a case expects an outcome line and then one line per changed entry. run_case runs a case in this
 * process, in an unprivileged child, or in a child on a small tmpfs. FaultyFileSystem injects
 * errno values by operation and fixes random draws.
 */
#include "files/file_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/fault_fs.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::TempDir;

// Bytes as a readable quoted text.
std::string quote(const std::string& bytes) {
  // Content over 64 bytes is shown only by its length, so a journal appears as, for example, "<650
  // bytes>".
  if (bytes.size() > 64) return "<" + std::to_string(bytes.size()) + " bytes>";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    // Printable ASCII is kept, except the quote and the backslash. Every other byte becomes \xNN,
    // so non-UTF-8 content still compares as stable text.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

// What the folder holds: each entry's relative path and what it is.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Uses error_code overloads, so an unreadable subfolder stops the walk instead of throwing.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).native();
    // symlink_status describes a link itself, so a link is never followed.
    auto st = it->symlink_status(ec);
    // clang-format off
    if (fs::is_symlink(st)) out[rel] = "link " + fs::read_symlink(it->path(), ec).native();
    else if (fs::is_directory(st)) out[rel] = "dir";
    else if (fs::is_fifo(st)) out[rel] = "fifo";
    else if (auto c = testing::file_content(it->path())) out[rel] = quote(*c);
    else out[rel] = "unreadable";
    // clang-format on
  }
  return out;
}

// One line per entry that changed, "rel: before -> after".
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::map<std::string, std::pair<std::string, std::string>> diff;
  // Merging both maps into pairs leaves an empty side where an entry is missing. quote never
  // returns an empty string, so an empty side can only mean the entry is absent.
  for (const auto& [k, v] : before) diff[k].first = v;
  for (const auto& [k, v] : after) diff[k].second = v;
  std::string out;
  // std::map orders the lines by relative path, so expectations list entries alphabetically.
  for (const auto& [k, v] : diff) {
    if (v.first == v.second) continue;
    out += k + ": " + (v.first.empty() ? "(none)" : v.first) + " -> " + (v.second.empty() ? "(none)" : v.second) + "\n";
  }
  return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not matched again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Here runs in this process. Unprivileged runs in a child after testing::drop_privileges, so
// permission bits apply. FullDisk runs in a child with a 64 KiB tmpfs mounted on the folder.
enum class Where { Here, Unprivileged, FullDisk };

// Runs setup and action where the case says, and returns the action's outcome
// followed by the changes it made to the folder, with the folder shown as {d}.
std::string run_case(const fs::path& dir, Where where, const std::function<void(const fs::path&)>& setup,
                     const std::function<std::string(const fs::path&)>& action) {
  // Setup runs inside the chosen process, after any mount, so the case's files sit on the small
  // disk or carry the child's privileges.
  auto body = [&]() -> std::string {
    setup(dir);
    auto before = tree(dir);
    std::string outcome = action(dir);
    // Replaces the temporary folder's path with {d} in both the outcome and the changes, so
    // expectations do not depend on where TempDir put it.
    std::string out = replace_all(outcome + "\n" + changes(before, tree(dir)), dir.native(), "{d}");
    // Temporary names carry six random characters; masking them keeps expectations fixed.
    return std::regex_replace(out, std::regex(R"(\.tessary-[A-Za-z0-9]{6}\.tmp)"), ".tessary-XXXXXX.tmp");
  };
  switch (where) {
    case Where::Here:
      return body();
    case Where::Unprivileged:
      ::chmod(dir.c_str(), 0777);
      return testing::run_in_child(testing::drop_privileges, body);
    case Where::FullDisk:
      // A 64 KiB disk holds 65536 bytes. A 256 KiB target cannot fit. A 40 KiB file fits once but
      // not twice, so copying it to a backup runs out of space.
      return testing::run_in_child([&] { return testing::mount_small_tmpfs(dir, 64 * 1024); }, body);
  }
  return "";
}

std::string describe(const Result<WrittenFile>& r) {
  if (!r) return "error " + r.error();
  // A dash marks a write that made no backup, as when the target was new or unchanged.
  return "ok " + r->path + " " + r->backup.value_or("-");
}

void file(const fs::path& p, const std::string& content) { testing::write_file(p, content); }
// The link target is stored as given, so relative targets resolve from the link's own folder.
void link(const fs::path& p, const fs::path& target) { fs::create_symlink(target, p); }

// A journal's text: {path, before, after hash} per file, the last one the
// file it is beside; "pending" when given.
std::string journal_of(const std::vector<std::tuple<fs::path, std::optional<std::string>, std::string>>& files,
                       std::optional<std::string> pending = std::nullopt) {
  // Lays out a journal the way the writer reads it. It has version 1 and one entry per file, in
  // order. Before is null for a file that did not exist, after is content_hash of the new text,
  // and backupBefore is always null. Paths are written as given, relative or not.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [path, before, after] : files)
    list.push_back({{"path", path.string()},
                    {"before", before ? nlohmann::json(*before) : nlohmann::json()},
                    {"after", content_hash(after)},
                    {"backupBefore", nullptr}});
  nlohmann::json journal{{"version", 1}, {"files", list}};
  // Pending names the temporary file that holds the last file's new text.
  if (pending) journal["pending"] = *pending;
  return journal.dump();
}

struct WriteCase {
  const char* name;
  Where where;
  std::function<void(const fs::path&)> setup;
  const char* target;
  std::string contents;
  std::string expect;  // outcome line, then the changes
  // When given, these values are the random draws the writer uses to pick temporary names; empty
  // leaves FaultyFileSystem's default.
  std::vector<uint32_t> randoms = {};
};

TEST(ConfigWriter, WriteWithBackupEdgeCases) {
  // 256 KiB is more than the FullDisk tmpfs can hold, so writing the target runs out of space
  // after the backup of "old" has been written.
  const std::string big(256 * 1024, 'n');
  // 40 KiB fits the tmpfs once, but a backup copy of it does not fit, so that case fails with
  // nothing changed.
  const std::string forty(40 * 1024, 'o');
  // Worth noting in the cases: unchanged content leaves even an older backup alone; each changed
  // write replaces the backup with the previous text; a name without an extension gets ".cfg"
  // inserted; links are resolved, and the write and backup land at the final regular file; links
  // to folders, dangling links, loops, FIFOs and non-UTF-8 content fail before any change.
  const WriteCase cases[] = {
      {"missing folders are made", Where::Here, [](auto&) {}, "a/b/settings.json", "new",
       "ok {d}/a/b/settings.json -\n"
       "a: (none) -> dir\na/b: (none) -> dir\na/b/settings.json: (none) -> \"new\"\n"},
      {"unchanged content writes nothing", Where::Here,
       [](auto& d) { file(d / "s.json", "same"), file(d / "s.json.tessary.bak", "older"); }, "s.json", "same",
       "ok {d}/s.json -\n"},
      {"changed content keeps the old one as backup", Where::Here, [](auto& d) { file(d / "s.json", "one"); }, "s.json",
       "two",
       "ok {d}/s.json {d}/s.json.tessary.bak\n"
       "s.json: \"one\" -> \"two\"\ns.json.tessary.bak: (none) -> \"one\"\n"},
      {"a second changed write replaces the backup", Where::Here,
       [](auto& d) { file(d / "s.json", "two"), file(d / "s.json.tessary.bak", "one"); }, "s.json", "three",
       "ok {d}/s.json {d}/s.json.tessary.bak\n"
       "s.json: \"two\" -> \"three\"\ns.json.tessary.bak: \"one\" -> \"two\"\n"},
      {"a name without extension takes cfg", Where::Here, [](auto& d) { file(d / "config", "old"); }, "config", "new",
       "ok {d}/config {d}/config.cfg.tessary.bak\n"
       "config: \"old\" -> \"new\"\nconfig.cfg.tessary.bak: (none) -> \"old\"\n"},
      {"a link chain stays a link", Where::Here,
       [](auto& d) {
         // Two links deep: s.json points by absolute path to mid, and mid points by relative path
         // to dot/real.json. Both links survive the write.
         file(d / "dot/real.json", "old");
         link(d / "mid", "dot/real.json");
         link(d / "s.json", d / "mid");
       },
       "s.json", "new",
       "ok {d}/dot/real.json {d}/dot/real.json.tessary.bak\n"
       "dot/real.json: \"old\" -> \"new\"\ndot/real.json.tessary.bak: (none) -> \"old\"\n"},
      {"a link to a folder", Where::Here,
       [](auto& d) { fs::create_directory(d / "folder"), link(d / "s.json", "folder"); }, "s.json", "new",
       "error {d}/s.json 심볼릭 링크 대상이 일반 파일이 아닙니다: {d}/folder\n"},
      {"a dangling link", Where::Here, [](auto& d) { link(d / "s.json", "nowhere"); }, "s.json", "new",
       "error {d}/s.json 심볼릭 링크 대상 확인 실패: No such file or directory (os error 2)\n"},
      {"a link loop", Where::Here, [](auto& d) { link(d / "a", "b"), link(d / "b", "a"); }, "a", "new",
       "error {d}/a 심볼릭 링크 대상 확인 실패: Too many levels of symbolic links (os error 40)\n"},
      {"a path through a file", Where::Here, [](auto& d) { file(d / "f", "x"); }, "f/s.json", "new",
       "error {d}/f/s.json 경로 정보 확인 실패: Not a directory (os error 20)\n"},
      {"content that is not UTF-8", Where::Here, [](auto& d) { file(d / "s.json", "\xff\xfe{}"); }, "s.json", "{}",
       "error {d}/s.json 읽기 실패: stream did not contain valid UTF-8\n"},
      {"a FIFO is never read", Where::Here, [](auto& d) { ::mkfifo((d / "s.json").c_str(), 0600); }, "s.json", "{}",
       "error {d}/s.json 읽기 실패: not a regular file\n"},
      {"a link to a FIFO", Where::Here, [](auto& d) { ::mkfifo((d / "p").c_str(), 0600), link(d / "s.json", "p"); },
       "s.json", "{}", "error {d}/s.json 심볼릭 링크 대상이 일반 파일이 아닙니다: {d}/p\n"},
      {"a read-only folder", Where::Unprivileged,
       [](auto& d) { file(d / "ro/s.json", "old"), ::chmod((d / "ro").c_str(), 0555); }, "ro/s.json", "new",
       "error Permission denied (os error 13)\n"},
      {"a folder that cannot be searched", Where::Unprivileged,
       [](auto& d) { file(d / "closed/s.json", "old"), ::chmod((d / "closed").c_str(), 0600); }, "closed/s.json", "new",
       "error {d}/closed/s.json 경로 정보 확인 실패: Permission denied (os error 13)\n"},
      {"a full disk while writing the target", Where::FullDisk, [](auto& d) { file(d / "s.json", "old"); }, "s.json",
       big,
       "error No space left on device (os error 28)\n"
       "s.json.tessary.bak: (none) -> \"old\"\n"},
      {"a full disk while writing the backup", Where::FullDisk, [&](auto& d) { file(d / "s.json", forty); }, "s.json",
       "x", "error No space left on device (os error 28)\n"},
      {"a taken temporary name",
       Where::Here,
       [](auto& d) { file(d / ".tessary-AAAAAA.tmp", "keep"); },
       "s.json",
       "new",
       "ok {d}/s.json -\ns.json: (none) -> \"new\"\n",
       {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
  };
  // Each case gets a fresh folder and a fresh FaultyFileSystem, so no files, fault plans or draws
  // carry from one case to the next.
  for (const auto& c : cases) {
    TempDir dir;
    FaultyFileSystem fsys;
    fsys.randoms = c.randoms;
    std::string got = run_case(dir.path(), c.where, c.setup, [&](const fs::path& d) {
      return describe(write_with_backup(d / c.target, c.contents, fsys));
    });
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

// The same inode and modification time show that an unchanged write neither renames a new file
// into place nor rewrites the old one.
TEST(ConfigWriter, UnchangedFileKeepsItsInode) {
  TempDir dir;
  file(dir / "s.json", "same");
  struct stat before, after;
  ::stat((dir / "s.json").c_str(), &before);
  ASSERT_TRUE(write_with_backup(dir / "s.json", "same").ok());
  ::stat((dir / "s.json").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// A new file is made 0600. Wider existing modes are narrowed to 0600, a narrower one such as 0400
// is kept, and every backup is 0600. A backup of 0 means the case makes none, because the target
// was new.
TEST(ConfigWriter, FilesAreOwnerOnlyAndNeverWidened) {
  const struct {
    std::optional<mode_t> existing;
    mode_t target, backup;
  } cases[] = {
      {std::nullopt, 0600, 0},
      {0644, 0600, 0600},
      {0666, 0600, 0600},
      {0400, 0400, 0600},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.existing) {
      file(dir / "s.json", "old");
      ::chmod((dir / "s.json").c_str(), *c.existing);
    }
    ASSERT_TRUE(write_with_backup(dir / "s.json", "new").ok());
    struct stat st;
    ::stat((dir / "s.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, c.target) << std::oct << c.existing.value_or(0);
    if (c.backup) {
      ::stat((dir / "s.json.tessary.bak").c_str(), &st);
      EXPECT_EQ(st.st_mode & 07777, c.backup) << std::oct << c.existing.value_or(0);
    }
  }
}

// Only the last extension counts. A leading-dot name such as ".profile" and a bare name get
// ".cfg". "a." has "." as its extension, hence the double dot. A name whose extension is not valid
// UTF-8 gets ".cfg" in place of that extension.
TEST(ConfigWriter, BackupNames) {
  const struct {
    const char* target;
    const char* backup;
  } cases[] = {
      {"/d/settings.json", "/d/settings.json.tessary.bak"},
      {"/d/config.toml", "/d/config.toml.tessary.bak"},
      {"/d/config", "/d/config.cfg.tessary.bak"},
      {"/d/.profile", "/d/.profile.cfg.tessary.bak"},
      {"/d/a.", "/d/a..tessary.bak"},
      {"/d/x.\xff", "/d/x.cfg.tessary.bak"},
      {"/d/a.b.c", "/d/a.b.c.tessary.bak"},
      {"rel", "rel.cfg.tessary.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_path_for(c.target).native(), c.backup) << c.target;
}

TEST(ConfigWriter, ExistenceAndReading) {
  TempDir dir;
  file(dir / "f", "text");
  link(dir / "dangling", "nowhere");
  link(dir / "to-f", "f");
  // Reports the optional answer or the error as one text, so the three outcomes compare as
  // strings.
  auto exists = [](const fs::path& p) {
    auto r = config_path_exists(p);
    return r ? std::string(*r ? "true" : "false") : "error " + r.error();
  };
  // A dangling link counts as existing, because the link itself is there.
  EXPECT_EQ(exists(dir / "dangling"), "true");
  EXPECT_EQ(exists(dir / "missing"), "false");
  EXPECT_EQ(exists(dir / "f/x"),
            "error " + (dir / "f/x").native() + " 경로 정보 확인 실패: Not a directory (os error 20)");
  // A missing file reads as empty text rather than as an error.
  EXPECT_EQ(read_config_text(dir / "missing").value(), "");
  EXPECT_EQ(read_config_text(dir / "to-f").value(), "text");
  EXPECT_EQ(resolve_config_target(dir / "to-f").value(), dir / "f");
  // A missing target resolves to itself, so a first write creates it at the given path.
  EXPECT_EQ(resolve_config_target(dir / "missing").value(), dir / "missing");

  // Only "not found" is absence: another failure to read metadata is an error.
  FaultyFileSystem fsys;
  // Fails every stat with EACCES and lets every other operation through.
  fsys.fault = [](std::string_view op, const fs::path&) { return op == "stat" ? EACCES : 0; };
  auto r = read_config_text(dir / "f", fsys);
  EXPECT_EQ(r.ok() ? "ok" : r.error(), (dir / "f").native() + " 경로 정보 확인 실패: Permission denied (os error 13)");
  auto w = write_with_backup(dir / "f", "new", fsys);
  EXPECT_FALSE(w.ok());
  // The failed metadata read stops the write before it changes the file.
  EXPECT_EQ(testing::file_content(dir / "f"), "text");
}

TEST(ConfigWriter, AtomicWriteNeedsAParentFolder) {
  // Neither the empty path nor the root has a parent folder in which to make the temporary file,
  // so both fail with the same error.
  for (const char* p : {"", "/"}) {
    auto r = atomic_write(p, "x");
    EXPECT_EQ(r.ok() ? "ok" : r.error(), kMissingParentDirectory) << p;
  }
}

struct TransactionCase {
  const char* name;
  Where where;
  std::function<void(const fs::path&)> setup;
  std::vector<std::pair<const char*, std::string>> entries;
  std::string expect;
  // Fault hook for the case's FaultyFileSystem: it returns the errno to inject for an operation
  // and path, or 0.
  std::function<int(std::string_view, const fs::path&)> fault = nullptr;
};

std::string describe(const Result<std::vector<WrittenFile>>& r) {
  if (!r) return "error " + r.error();
  std::string out = "ok";
  for (const auto& w : *r) out += " [" + w.path + " " + w.backup.value_or("-") + "]";
  return out;
}

// Fails the `nth` rename onto a file named `name` (counted from 1).
std::function<int(std::string_view, const fs::path&)> fail_rename(std::vector<std::pair<std::string, int>> plan) {
  // Shared, so every copy of the returned std::function adds to the same counts.
  auto counts = std::make_shared<std::map<std::string, int>>();
  return [plan, counts](std::string_view op, const fs::path& p) {
    if (op != "rename") return 0;
    std::string rel = p.parent_path().filename().native() + "/" + p.filename().native();
    int n = ++(*counts)[rel];
    for (const auto& [name, nth] : plan)
      if (name == rel && nth == n) return EIO;
    return 0;
  };
}

TEST(ConfigWriter, TransactionEdgeCases) {
  // Two files exist before the transaction. Folder b exists but two.json does not, so that entry
  // reports no backup.
  auto three = [](auto& d) {
    file(d / "a/one.json", "1");
    fs::create_directories(d / "b");
    file(d / "c/three.json", "3");
  };
  // Every way of naming one file twice is refused before any change, with the same error.
  const std::string dup = "error " + std::string(kSameFileInTransaction) + "\n";
  // clang-format off
  const TransactionCase cases[] = {
      {"three files written together", Where::Here, three,
       {{"a/one.json", "N1"}, {"b/two.json", "N2"}, {"c/three.json", "N3"}},
       "ok [{d}/a/one.json {d}/a/one.json.tessary.bak] [{d}/b/two.json -] [{d}/c/three.json "
       "{d}/c/three.json.tessary.bak]\n"
       "a/one.json: \"1\" -> \"N1\"\na/one.json.tessary.bak: (none) -> \"1\"\nb/two.json: (none) -> \"N2\"\n"
       "c/three.json: \"3\" -> \"N3\"\nc/three.json.tessary.bak: (none) -> \"3\"\n"},
      {"the third write fails and all is put back", Where::Unprivileged,
       [&](auto& d) { three(d), ::chmod((d / "c").c_str(), 0555); },
       {{"a/one.json", "N1"}, {"b/two.json", "N2"}, {"c/three.json", "N3"}},
       "error Permission denied (os error 13)\n"},
      {"a rollback that cannot put a target back keeps its backup", Where::Here, three,
       {{"a/one.json", "N1"}, {"b/two.json", "N2"}, {"c/three.json", "N3"}},
       "error Input/output error (os error 5); rollback incomplete: Input/output error (os error 5); "
       "{d}/a/one.json.tessary.bak was left as it is\n"
       "a/one.json: \"1\" -> \"N1\"\na/one.json.tessary.bak: (none) -> \"1\"\n"
       // left for the next transaction of these files to finish the rollback, with
       // the last file's new text, which tells it that file was never written
       "c/.tessary-XXXXXX.tmp: (none) -> \"N3\"\nc/three.json.tessary-journal: (none) -> <650 bytes>\n",
       fail_rename({{"c/three.json", 1}, {"a/one.json", 2}})},
      {"the same path twice", Where::Here, [](auto& d) { file(d / "s.json", "1"); },
       {{"s.json", "x"}, {"s.json", "y"}}, dup},
      {"two spellings of one missing path", Where::Here, [](auto& d) { fs::create_directories(d / "n"); },
       {{"s.json", "x"}, {"n/../s.json", "y"}}, dup},
      {"a link to another entry", Where::Here,
       [](auto& d) { file(d / "a.json", "1"), link(d / "b.json", "a.json"); }, {{"a.json", "x"}, {"b.json", "y"}},
       dup},
      {"a hard link to another entry", Where::Here,
       [](auto& d) { file(d / "a.json", "1"), fs::create_hard_link(d / "a.json", d / "h.json"); },
       {{"a.json", "x"}, {"h.json", "y"}}, dup},
      {"an entry that is another's backup", Where::Here,
       [](auto& d) { file(d / "a.json", "1"), file(d / "a.json.tessary.bak", "0"); },
       {{"a.json", "x"}, {"a.json.tessary.bak", "y"}}, dup},
      {"a link to another's backup", Where::Here,
       [](auto& d) {
         // The second entry, c.json, is a link to the first entry's backup file, so writing both
         // would touch that backup twice.
         file(d / "a.json", "1"), file(d / "a.json.tessary.bak", "0");
         link(d / "c.json", "a.json.tessary.bak");
       },
       {{"a.json", "x"}, {"c.json", "y"}}, dup},
      {"a snapshot failure stops before any write", Where::Here,
       [](auto& d) { file(d / "a.json", "1"), file(d / "b.json", "\xff"); }, {{"a.json", "x"}, {"b.json", "y"}},
       "error {d}/b.json 읽기 실패: stream did not contain valid UTF-8\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    FaultyFileSystem fsys;
    fsys.fault = c.fault;
    std::string got = run_case(dir.path(), c.where, c.setup, [&](const fs::path& d) {
      std::vector<TransactionEntry> entries;
      // Entries are made here, inside the case's process, from the folder that the case was given.
      for (const auto& [p, content] : c.entries) entries.push_back({d / p, content});
      return describe(write_files_transaction(entries, fsys));
    });
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

// Another program's save between a step's read and its write: nothing is
// written over it, and the failure is stale so the step can start again.
TEST(ConfigWriter, AWriteBasedOnAReadNeverReplacesALaterSave) {
  // Each case reads a stamp, lets another save happen, then writes with the stamp, alone or as the
  // second file of a transaction. A save that keeps the length, a touch that changes only the
  // modification time, a rename over the file, a creation and a removal are all caught as stale.
  const struct {
    const char* name;
    std::optional<std::string> before;
    std::function<void(const fs::path&)> save;  // made after the read
    bool stale;
    std::optional<std::string> after;
  } cases[] = {
      {"nothing changed", "user", [](auto&) {}, false, "new"},
      {"nothing there, nothing changed", std::nullopt, [](auto&) {}, false, "new"},
      {"saved in place", "user", [](auto& p) { file(p, "edit"); }, true, "edit"},
      {"saved in place with the same length", "user", [](auto& p) { file(p, "USER"); }, true, "USER"},
      {"truncated by an editor about to write", "user", [](auto& p) { file(p, ""); }, true, ""},
      {"the same text saved again", "user",
       [](auto& p) {
         // UTIME_OMIT leaves the access time. The modification time is set to 2,000,000,000
         // seconds after the epoch, changing only the time and not the text.
         struct timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
         ::utimensat(AT_FDCWD, p.c_str(), later, 0);
       },
       true, "user"},
      {"saved by a rename over it", "user",
       [](auto& p) { file(p.string() + ".x", "edit"), fs::rename(p.string() + ".x", p); }, true, "edit"},
      {"created after it was read as missing", std::nullopt, [](auto& p) { file(p, "edit"); }, true, "edit"},
      {"removed after it was read", "user", [](auto& p) { fs::remove(p); }, true, std::nullopt},
  };
  for (bool transaction : {false, true}) {
    for (const auto& c : cases) {
      std::string name = std::string(c.name) + (transaction ? " (transaction)" : "");
      TempDir dir;
      fs::path p = dir / "s.json";
      if (c.before) file(p, *c.before);
      // A second file in the transaction: a stale entry must stop the whole transaction, so this
      // record keeps its old text.
      file(dir / "record.json", "old record");
      auto read = read_config_stamp(p);
      ASSERT_TRUE(read.ok()) << name;
      c.save(p);
      bool stale = false, ok = false;
      if (transaction) {
        // The third field carries the stamp, so only this entry is checked against a later save.
        auto r = write_files_transaction({{dir / "record.json", "new record"}, {p, "new", *read}});
        ok = r.ok(), stale = r.stale();
      } else {
        auto r = write_with_backup(p, "new", *read);
        ok = r.ok(), stale = r.stale();
      }
      EXPECT_EQ(ok, !c.stale) << name;
      EXPECT_EQ(stale, c.stale) << name;
      EXPECT_EQ(testing::file_content(p), c.after) << name;
      if (transaction) {
        EXPECT_EQ(testing::file_content(dir / "record.json"), c.stale ? "old record" : "new record") << name;
      }
      // Neither a write nor a refused one may leave a temporary file behind.
      for (const auto& [rel, what] : tree(dir.path()))
        EXPECT_FALSE(rel.ends_with(".tmp")) << name << ": " << rel << " left";
    }
  }
}

// retry_stale calls the step again only after a stale failure, for at most kStaleAttempts calls in
// all. Another error returns after one call. The 100 stale runs exceed that limit, so the last
// case ends stale.
TEST(ConfigWriter, StaleStepsRunAgainAFewTimes) {
  const struct {
    const char* name;
    int stale_runs;  // then it succeeds
    bool other_error;
    int calls;
    bool ok;
  } cases[] = {
      {"first run succeeds", 0, false, 1, true},
      {"two stale runs, then success", 2, false, 3, true},
      {"stale every time: given up", 100, false, kStaleAttempts, false},
      {"another error: no second run", 0, true, 1, false},
  };
  for (const auto& c : cases) {
    int calls = 0;
    auto r = retry_stale([&]() -> Result<int> {
      ++calls;
      if (c.other_error) return err("broken");
      if (calls <= c.stale_runs) return stale_err("changed");
      return calls;
    });
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(r.ok(), c.ok) << c.name;
  }
}

// A killed write leaves its temporary file (it may hold a key): the next
// write in that folder removes it, and nothing else.
TEST(ConfigWriter, StaleTemporaryFilesOfOurOwnAreRemovedByTheNextWrite) {
  enum class Held { no, locked_here };
  const struct {
    const char* name;
    const char* file_name;
    bool old;
    Held held;
    bool removed;
    // A file named this way holds the last file's new text of a killed transaction that a later
    // write may still need, so it is kept.
    bool named = false;  // by a journal in the folder: a killed write's last file's new text
  } cases[] = {
      {"ours, old and free", ".tessary-Ab3xY9.tmp", true, Held::no, true},
      {"ours, old and free, named by a journal", ".tessary-Ab3xY9.tmp", true, Held::no, false, true},
      {"ours but held by a live write", ".tessary-Ab3xY9.tmp", true, Held::locked_here, false},
      {"ours but just created", ".tessary-Ab3xY9.tmp", false, Held::no, false},
      {"an older version's name", ".tmpAb3xY9", true, Held::no, false},
      {"not quite our name", ".tessary-Ab3xY.tmp", true, Held::no, false},
      {"not our alphabet", ".tessary-Ab3x-9.tmp", true, Held::no, false},
      {"another program's", ".tessary-Ab3xY9.tmp~", true, Held::no, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path temp = dir / c.file_name;
    file(temp, "sk-secret");
    if (c.old) {
      // Sets the modification time to 1,000,000,000 seconds after the epoch and leaves the access
      // time, so the file counts as old.
      struct timespec past[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
      ::utimensat(AT_FDCWD, temp.c_str(), past, 0);
    }
    if (c.named) file(dir / "t.json.tessary-journal", journal_of({{dir / "t.json", "t", "x"}}, c.file_name));
    // Opened in every case. A lock taken on this separate open file description conflicts with the
    // writer's own flock even in the same process, which marks the file as a live write's.
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.held == Held::locked_here) ::flock(fd, LOCK_EX);
    ASSERT_TRUE(write_with_backup(dir / "s.json", "new").ok()) << c.name;
    ::close(fd);
    // Only a file with the exact name pattern that is old, unlocked and not named by a journal is
    // removed. Any other file keeps the secret it holds.
    EXPECT_EQ(!fs::exists(temp), c.removed) << c.name;
    EXPECT_EQ(testing::file_content(dir / "s.json"), "new") << c.name;
  }
  // A link or a folder with our name is never followed or removed.
  TempDir dir;
  // A folder and a link that both match the name pattern must be neither removed nor followed, and
  // the link's target keeps its text.
  fs::create_directories(dir / ".tessary-AAAAAA.tmp");
  file(dir / "target", "keep");
  link(dir / ".tessary-BBBBBB.tmp", "target");
  ASSERT_TRUE(write_with_backup(dir / "s.json", "new").ok());
  EXPECT_TRUE(fs::is_directory(dir / ".tessary-AAAAAA.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".tessary-BBBBBB.tmp"));
  EXPECT_EQ(testing::file_content(dir / "target"), "keep");
}

// Keys live under these folders: owner-only whatever the umask, files too.
TEST(ConfigWriter, FoldersAreOwnerOnlyWhateverTheUmask) {
  // From umask 0 to umask 0700, the writer's folders are 0700 and the file is 0600, so the mode
  // does not depend on the process mask.
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0700)}) {
    TempDir dir;
    mode_t old = ::umask(mask);
    auto written = write_with_backup(dir / "a/b/s.json", "new");
    ::umask(old);
    ASSERT_TRUE(written.ok()) << std::oct << mask;
    struct stat st;
    for (const char* rel : {"a", "a/b"}) {
      ::stat((dir / rel).c_str(), &st);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << rel << " umask " << std::oct << mask;
    }
    ::stat((dir / "a/b/s.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << std::oct << mask;
  }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// The transaction counts changes in g_seen and the child is killed at change number g_kill_before;
// the observer below reads these globals.
int g_kill_before = 0, g_seen = 0;
void kill_at_change(const fs::path&) {
  // The observer runs before each change on disk. SIGKILL ends the child there, so no cleanup or
  // rollback of the writer runs.
  if (++g_seen == g_kill_before) raise(SIGKILL);
}

// A transaction of two files killed before each of its changes on disk:
// the next transaction of those files puts back what the killed one left
// half done (failing stale, so its step reads again), then writes, also
// when someone changed the last file since: the first goes back whatever
// was done to the last. The backups keep what they had before the killed
// write.
TEST(ConfigWriter, AKilledTransactionIsPutBackByTheNextOne) {
  enum class Then { write_again, user_edits_second };
  for (Then then : {Then::write_again, Then::user_edits_second}) {
    int changes = -1;
    // How many changes there are is unknown until one run finishes unkilled. Kills 1 to 5 crash,
    // and at kill 6 the child finishes and reports 5, which is stored in changes. Kill 7 then
    // fails kill <= changes and ends the loop. The limit of 50 stops it if no run ever finishes.
    for (int kill = 1; (changes < 0 && kill < 50) || kill <= changes; ++kill) {
      SCOPED_TRACE("killed before change " + std::to_string(kill) +
                   (then == Then::write_again ? "" : ", then the user edits the second file"));
      TempDir dir;
      fs::path one = dir / "one.json", two = dir / "sub/two.json";
      testing::write_file(one, "1");
      testing::write_file(dir / "one.json.tessary.bak", "older 1");
      // The child needs no setup. Its answer is the change count, an error, or "child: crashed"
      // when it was killed.
      std::string got = testing::run_in_child([] { return true; },
                                              [&] {
                                                g_kill_before = kill;
                                                g_seen = 0;
                                                set_write_observer(kill_at_change);
                                                auto r = write_files_transaction({{one, "N1"}, {two, "N2"}});
                                                set_write_observer(nullptr);
                                                return r ? std::to_string(g_seen) : r.error();
                                              });
      if (got != "child: crashed") {
        changes = std::stoi(got);  // journal, backup, two files, journal removed
        EXPECT_EQ(changes, 5);
        continue;
      }
      // The journal sits beside the transaction's last file, so it is in sub and not beside
      // one.json.
      fs::path journal = dir / "sub/two.json.tessary-journal";
      // A kill between the two file writes leaves one.json new and two.json missing: only then
      // does the journal need undoing.
      bool half = testing::file_content(one) == "N1" && !fs::exists(two);
      if (then == Then::user_edits_second) testing::write_file(two, "user's");
      // A half-done write makes this first call fail as stale, after it puts one.json and its
      // backup back and keeps the user's two.json. The step then runs again and succeeds. Any
      // other kill point lets this call succeed at once.
      auto first = write_files_transaction({{one, "M1"}, {two, "M2"}});
      if (half) {
        ASSERT_FALSE(first);
        EXPECT_TRUE(first.stale()) << first.error();
        EXPECT_EQ(testing::file_content(one), "1");
        EXPECT_EQ(testing::file_content(two),
                  then == Then::user_edits_second ? "user's" : std::optional<std::string>());
        EXPECT_EQ(testing::file_content(dir / "one.json.tessary.bak"), "older 1");
        first = write_files_transaction({{one, "M1"}, {two, "M2"}});
      }
      ASSERT_TRUE(first) << first.error();
      EXPECT_EQ(testing::file_content(one), "M1");
      EXPECT_EQ(testing::file_content(two), "M2");
      EXPECT_FALSE(fs::exists(journal));
      // The last file's new text, written before the journal, goes with it
      // (a kill before the journal leaves it to a later write's sweep).
      for (const auto& e : fs::directory_iterator(dir / "sub"))
        EXPECT_TRUE(kill == 1 || e.path().extension() != ".tmp") << e.path() << " left";
    }
    EXPECT_EQ(changes, 5);
  }
}

// A backup keeps the user's last own text: an old text the entry names as
// the product's own does not replace it.
TEST(ConfigWriter, TheProductsOwnTextNeverReplacesTheBackup) {
  // An entry's fourth field lists hashes of texts the product wrote itself. When the file's
  // current text matches one of them, no backup is made, so the backup keeps the user's own text.
  TempDir dir;
  fs::path f = dir / "a.json", bak = dir / "a.json.tessary.bak";
  testing::write_file(f, "user's");
  ASSERT_TRUE(write_files_transaction({{f, "ours 1"}}));
  EXPECT_EQ(testing::file_content(bak), "user's");
  auto r = write_files_transaction({{f, "ours 2", std::nullopt, {content_hash("ours 1")}}});
  ASSERT_TRUE(r) << r.error();
  // A matching hash means this write made no backup, so the result carries none.
  EXPECT_FALSE(r->front().backup);
  EXPECT_EQ(testing::file_content(bak), "user's");
  // The user edits again, so the next write's hash no longer matches and the backup takes the new
  // user text.
  testing::write_file(f, "user's again");
  r = write_files_transaction({{f, "ours 3", std::nullopt, {content_hash("ours 2")}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->front().backup, display_path(bak));
  EXPECT_EQ(testing::file_content(bak), "user's again");
  // The expected value is the published SHA-256 digest of "abc", so content_hash gives lowercase
  // hex SHA-256.
  EXPECT_EQ(content_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A journal someone put beside a transaction's last file (a cloned project
// used as a tool's folder) puts back nothing but that transaction's own
// files, in their own places, and only texts the writer itself kept in
// their backups: the write goes on, and no file outside them is written or
// removed. A journal place that holds anything but a regular file is not
// ours: left as it is, and the write goes on without a journal.
TEST(ConfigWriter, APlantedJournalWritesNothingButTheTransactionsOwnFiles) {
  // The journal's removal is the only change expected beyond the transaction's own files, when the
  // planted journal is a regular file.
  const std::string dropped = "a/tool.json.tessary-journal: <journal> -> (none)\n";
  const struct {
    const char* name;
    std::function<void(const fs::path& d)> plant;
    std::string left;  // what changes beyond the transaction's own files and their backups
  } cases[] = {
      {"an outside file, with an entry for a missing file that makes the journal look unfinished",
       [](auto& d) {
         // Both entries lie outside the transaction. The missing second file would make a replay
         // look due, yet nothing outside may be written.
         file(d / "a/tool.json.tessary-journal", journal_of({{d / "outside/bashrc", "planted", "export PATH=mine"},
                                                             {d / "outside/missing", std::nullopt, "x"}}));
       },
       dropped},
      {"relative paths",
       [](auto& d) {
         // Relative paths are not used, even with the working folder set to the test folder below.
         file(d / "a/tool.json.tessary-journal",
              journal_of({{"outside/bashrc", "planted", "export PATH=mine"}, {"a/tool.json", "tool", "x"}}));
       },
       dropped},
      {"an outside file removed",
       [](auto& d) {
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "outside/profile", std::nullopt, "profile text"}, {d / "a/tool.json", "tool", "x"}}));
       },
       dropped},
      {"a line put into an empty file outside",
       [](auto& d) {
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "outside/empty", "planted line\n", ""}, {d / "outside/missing", std::nullopt, "x"}}));
       },
       dropped},
      {"another tool's journal: an older text of its file",
       [](auto& d) {
         // A journal naming another tool's files must not put an older text back there.
         file(d / "a/tool.json.tessary-journal", journal_of({{d / "codex/catalog.json", std::nullopt, "x"},
                                                             {d / "codex/config.toml", "older = 1", "mine = 1"}}));
       },
       dropped},
      {"its own files in each other's place",
       [](auto& d) {
         // The right files in swapped positions must not be trusted either.
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "a/tool.json", "planted", "tool"}, {d / "a/rec.json", "rec", "x"}}));
       },
       dropped},
      {"its own record, whose backup is a link to an outside file",
       [](auto& d) {
         // The record's backup is a link out of the folder, so a recovery must not write through
         // it.
         link(d / "a/rec.json.tessary.bak", "../outside/profile");
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "a/rec.json", "profile text", "rec"}, {d / "a/tool.json", "tool", "x"}}));
       },
       dropped},
      // The write itself follows the link, as always; the planted text does not.
      {"its own record, a link to an outside file, given a planted text",
       [](auto& d) {
         // The record becomes a link out of the folder. The new write follows it as usual, so
         // outside/profile gets "rec 2" and a ".cfg" backup, but the planted "before" text is
         // never put back.
         fs::remove(d / "a/rec.json");
         link(d / "a/rec.json", "../outside/profile");
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "outside/profile", "planted", "profile text"}, {d / "a/tool.json", "tool", "x"}}));
       },
       dropped + "outside/profile: \"profile text\" -> \"rec 2\"\noutside/profile.cfg.tessary.bak: (none) -> "
                 "\"profile text\"\n"},
      {"its own record, a link to an outside file, said to be new",
       [](auto& d) {
         fs::remove(d / "a/rec.json");
         link(d / "a/rec.json", "../outside/profile");
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "outside/profile", std::nullopt, "profile text"}, {d / "a/tool.json", "tool", "x"}}));
       },
       dropped + "outside/profile: \"profile text\" -> \"rec 2\"\noutside/profile.cfg.tessary.bak: (none) -> "
                 "\"profile text\"\n"},
      {"a pending name outside the folder",
       [](auto& d) {
         // The pending name climbs out of the folder, and the file it names must not be removed.
         file(d / "a/tool.json.tessary-journal",
              journal_of({{d / "a/rec.json", std::nullopt, "rec"}, {d / "a/tool.json", "edited", "x"}},
                         "../outside/bashrc"));
       },
       dropped},
      {"a folder", [](auto& d) { file(d / "a/tool.json.tessary-journal/inside", "x"); }, ""},
      {"a link to a journal elsewhere",
       [](auto& d) {
         file(d / "outside/journal", journal_of({{d / "outside/bashrc", "planted", "export PATH=mine"},
                                                 {d / "outside/missing", std::nullopt, "x"}}));
         link(d / "a/tool.json.tessary-journal", "../outside/journal");
       },
       ""},
      {"a FIFO", [](auto& d) { ::mkfifo((d / "a/tool.json.tessary-journal").c_str(), 0600); }, ""},
  };
  // Every case starts from the same files, inside and outside a/, so any change outside the
  // transaction shows up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path& d = dir.path();
    file(d / "a/rec.json", "rec");
    file(d / "a/tool.json", "tool");
    file(d / "outside/bashrc", "export PATH=mine");
    file(d / "outside/profile", "profile text");
    file(d / "outside/empty", "");
    file(d / "codex/config.toml", "mine = 1");
    c.plant(d);
    auto before = tree(d);
    fs::path cwd = fs::current_path();
    // The working folder is the test folder while the transaction runs, so relative journal paths
    // could resolve here; the relative-paths case shows that they are still ignored.
    fs::current_path(d);
    auto r = write_files_transaction({{d / "a/rec.json", "rec 2"}, {d / "a/tool.json", "tool 2"}});
    fs::current_path(cwd);
    EXPECT_TRUE(r) << r.error();
    EXPECT_EQ(testing::file_content(d / "a/tool.json"), "tool 2");
    std::string left;
    std::istringstream lines(changes(before, tree(d)));
    // Drops lines about rec.json and its backup, tool.json and its backup. Journal sizes vary with
    // the test folder's path, so they are shown as "<journal>".
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("a/rec.json") && !line.starts_with("a/tool.json: ") &&
          !line.starts_with("a/tool.json.tessary.bak: "))
        left += std::regex_replace(line, std::regex("<\\d+ bytes>"), "<journal>") + "\n";
    EXPECT_EQ(left, c.left);
  }
}

// The journal holds each file's old text whatever it holds, laid out as our
// records are (write_json_declared: declared order, two-space indentation):
// the text is exactly the JSON of what it reads back as.
TEST(ConfigWriter, AJournalIsTheJsonOfItsContent) {
  TempDir dir;
  // Covers quotes, backslashes, control characters, DEL, two-, three- and four-byte UTF-8 and
  // U+2028, so the writer's escaping must match nlohmann's dump exactly.
  const std::string odd = "q\"uo\\te\n\t\b\f\r\x01\x1f\x7f /\xc3\xa9 \xed\x95\x9c \xf0\x9f\x98\x80 \xe2\x80\xa8";
  const fs::path rec = dir.path() / "a/rec.json", tool = dir.path() / "a/tool.json";
  file(rec, odd);
  file(dir.path() / "a/rec.json.tessary.bak", "older " + odd);
  file(tool, "tool " + odd);
  // Statics let the capture-free observer reach them.
  static std::optional<std::string> seen;
  static fs::path journal;
  seen.reset();
  journal = journal_path_for(tool);
  set_write_observer([](const fs::path&) {
    // The first change is writing the journal itself, so early calls find no file and leave seen
    // empty. The first call made after the journal exists stores its text.
    if (!seen) seen = testing::file_content(journal);
  });
  auto r = write_files_transaction({{rec, "rec 2"}, {tool, "tool 2"}});
  set_write_observer(nullptr);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(seen);
  auto parsed = nlohmann::ordered_json::parse(*seen);
  // Comparing with a reparse dumped at two-space indentation checks the layout as well as the
  // content, and ordered_json keeps the declared key order.
  EXPECT_EQ(*seen, parsed.dump(2));
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  files.push_back(
      {{"path", rec.native()}, {"before", odd}, {"after", content_hash("rec 2")}, {"backupBefore", "older " + odd}});
  files.push_back({{"path", tool.native()},
                   {"before", "tool " + odd},
                   {"after", content_hash("tool 2")},
                   {"backupBefore", nullptr}});
  ASSERT_TRUE(parsed.contains("pending"));
  // The pending name is random, so it is copied from the journal, and only its prefix is checked
  // below.
  nlohmann::ordered_json expected = {{"version", 1}, {"files", files}, {"pending", parsed["pending"]}};
  EXPECT_EQ(parsed, expected);
  EXPECT_TRUE(parsed["pending"].get<std::string>().starts_with(".tessary-"));
}

// A journal as the earlier version wrote it (no "pending") still puts a
// killed write back while the last file holds its old text; once that file
// changed nothing tells how far the write got, and it is dropped. Also one
// beside a link, where that version put it.
TEST(ConfigWriter, AnEarlierVersionsJournalIsHandledAsItWas) {
  const struct {
    const char* name;
    const char* tool;  // the last file's text now
    bool linked;
    std::string rec;  // the record's text after the next write's recovery
  } cases[] = {
      {"the last file not written", "tool", false, "rec"},
      {"the last file not written, beside a link", "tool", true, "rec"},
      {"the last file edited since", "tool edited", false, "rec 2"},
      {"the last file written", "tool 2", false, "rec 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path rec = dir / "a/rec.json", tool = dir / "a/tool.json", target = tool;
    if (c.linked) {
      target = dir / "dot/tool.json";
      fs::create_directories(dir / "a");
      link(tool, "../dot/tool.json");
    }
    file(rec, "rec 2");
    file(dir / "a/rec.json.tessary.bak", "rec");
    file(target, c.tool);
    // The journal sits beside the given path, even when that path is a link, while its entry names
    // the link's target.
    file(tool.string() + ".tessary-journal", journal_of({{rec, "rec", "rec 2"}, {target, "tool", "tool 2"}}));
    auto r = write_files_transaction({{rec, "rec 3"}, {tool, "tool 3"}});
    // While the last file still holds its old text, the recovery puts the record back to "rec",
    // removes the backup that the journal says did not exist, and fails stale.
    if (c.rec == "rec") {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.stale()) << r.error();
      EXPECT_FALSE(fs::exists(dir / "a/rec.json.tessary.bak"));
    }
    // A successful write reaches "rec 3"; a stale one leaves the text the recovery chose.
    EXPECT_EQ(testing::file_content(rec), r ? "rec 3" : c.rec);
    // Whatever case it is, the journal is gone afterwards.
    EXPECT_FALSE(fs::exists(tool.string() + ".tessary-journal"));
  }
}

// The temporary file a journal names is held while its write lives: such a
// journal is another write's, under way, and nothing of it is touched.
TEST(ConfigWriter, AJournalOfALiveWriteIsLeftToIt) {
  TempDir dir;
  // The journal names the pending file, and the test holds a lock on it, so the writer must treat
  // the journal as belonging to a live write.
  fs::path rec = dir / "rec.json", tool = dir / "tool.json", pending = dir / ".tessary-Ab3xY9.tmp";
  file(rec, "rec 2");
  file(dir / "rec.json.tessary.bak", "rec");
  file(tool, "tool edited");
  file(pending, "tool 2");
  std::string journal = journal_of({{rec, "rec", "rec 2"}, {tool, "tool", "tool 2"}}, pending.filename().string());
  file(dir / "tool.json.tessary-journal", journal);
  int fd = ::open(pending.c_str(), O_RDONLY | O_CLOEXEC);
  ::flock(fd, LOCK_EX);
  auto before = tree(dir.path());
  auto r = write_files_transaction({{rec, "rec 3"}, {tool, "tool 3"}});
  ::close(fd);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.stale()) << r.error();
  // The write is refused as stale and changes nothing: no rollback, no removal and no write.
  EXPECT_EQ(changes(before, tree(dir.path())), "");
}

// A journal that does not read is dropped; the write goes on.
TEST(ConfigWriter, AJournalThatDoesNotReadIsDropped) {
  TempDir dir;
  fs::path f = dir / "a.json";
  testing::write_file(f, "1");
  // Each pass writes a new number, so each write really changes the file.
  int n = 0;
  // The last names a file that cannot be read: a folder.
  for (const std::string& journal :
       {std::string("{not json"), std::string("\xff"),
        R"({"version":1,"files":[{"path":")" + dir.path().string() + R"(","after":""}]})"}) {
    SCOPED_TRACE(journal);
    testing::write_file(dir / "a.json.tessary-journal", journal);
    std::string text = std::to_string(++n);
    auto r = write_with_backup(f, text);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(testing::file_content(f), text);
    EXPECT_FALSE(fs::exists(dir / "a.json.tessary-journal"));
  }
}

}  // namespace
}  // namespace tessary
