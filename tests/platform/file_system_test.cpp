// The `FileSystem` contract, run on every implementation: the machine's own
// and the tests' fault file system (with no fault chosen it must behave as
// the machine's, or a test that fails one call would test another system).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/contract.hpp"
#include "support/child.hpp"
#include "support/fault_fs.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::file_content;
using testing::write_file;

struct Backend {
  const char* name;
  std::function<std::unique_ptr<FileSystem>()> make;  // null: the machine's own object
};
// Its name where a test names its parameter.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

class FileSystemContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().make) owned_ = GetParam().make();
    fs_ = owned_ ? owned_.get() : &system_file_system();
  }
  FileSystem& fs() { return *fs_; }

  // A new file's handle with these bytes written, closed.
  void create(const fs::path& p, const std::string& text, uint32_t permissions = 0600) {
    NativeHandle file = kNoHandle;
    ASSERT_EQ(fs().create_exclusive(p, permissions, file), 0) << p;
    size_t done = 0;
    while (done < text.size()) {
      size_t written = 0;
      ASSERT_EQ(fs().write(file, text.data() + done, text.size() - done, written), 0);
      done += written;
    }
    ASSERT_EQ(fs().sync(file), 0);
    ASSERT_EQ(fs().close(file), 0);
  }

  testing::TempDir dir_;

 private:
  std::unique_ptr<FileSystem> owned_;
  FileSystem* fs_ = nullptr;
};

TEST_P(FileSystemContract, InformationNamesTheTypeAndOneIdentityPerFile) {
  write_file(dir_ / "file", "12345");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("file", dir_ / "link");
  ::mkfifo((dir_ / "fifo").c_str(), 0600);

  // clang-format off
  const struct { const char* name; FileInfo::Type own; FileInfo::Type followed; } kCases[] = {
      {"file",   FileInfo::Type::Regular,   FileInfo::Type::Regular},
      {"folder", FileInfo::Type::Directory, FileInfo::Type::Directory},
      {"link",   FileInfo::Type::Symlink,   FileInfo::Type::Regular},
      {"fifo",   FileInfo::Type::Other,     FileInfo::Type::Other},
  };
  // clang-format on
  for (const auto& c : kCases) {
    FileInfo own, followed;
    ASSERT_EQ(fs().lstat(dir_ / c.name, own), 0) << c.name;
    ASSERT_EQ(fs().stat(dir_ / c.name, followed), 0) << c.name;
    EXPECT_EQ(own.type, c.own) << c.name;
    EXPECT_EQ(followed.type, c.followed) << c.name;
  }

  FileInfo file, through_link, opened;
  ASSERT_EQ(fs().stat(dir_ / "file", file), 0);
  ASSERT_EQ(fs().stat(dir_ / "link", through_link), 0);
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.permissions & ~0777u, 0u);
  EXPECT_GT(file.modified_ns, 0);
  EXPECT_EQ(file.owner, (FileOwner{static_cast<uint32_t>(::getuid()), static_cast<uint32_t>(::getgid())}));
  EXPECT_EQ(std::make_pair(file.volume, file.file_index), std::make_pair(through_link.volume, through_link.file_index));
  NativeHandle handle = kNoHandle;
  ASSERT_EQ(fs().open_existing(dir_ / "file", handle), 0);
  ASSERT_EQ(fs().fstat(handle, opened), 0);
  EXPECT_EQ(std::make_pair(opened.volume, opened.file_index), std::make_pair(file.volume, file.file_index));
  EXPECT_EQ(fs().close(handle), 0);

  fs::path resolved;
  ASSERT_EQ(fs().realpath(dir_ / "link", resolved), 0);
  EXPECT_EQ(resolved, dir_ / "file");
}

TEST_P(FileSystemContract, CodesSayWhatIsInTheWay) {
  write_file(dir_ / "file", "x");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("file", dir_ / "link");
  FileInfo info;
  fs::path resolved;
  std::vector<std::string> names;
  std::string content;
  NativeHandle handle = kNoHandle;

  int missing = fs().lstat(dir_ / "missing", info);
  EXPECT_TRUE(is_not_found(missing));
  EXPECT_TRUE(is_not_found(fs().stat(dir_ / "missing" / "deeper", info)));
  EXPECT_TRUE(is_not_found(fs().realpath(dir_ / "missing", resolved)));
  EXPECT_TRUE(is_not_found(fs().list_directory(dir_ / "missing", names)));
  EXPECT_TRUE(is_not_found(fs().read_regular(dir_ / "missing", content)));
  EXPECT_TRUE(is_not_found(fs().open_existing(dir_ / "missing", handle)));
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_TRUE(is_not_found(fs().remove(dir_ / "missing")));
  EXPECT_TRUE(is_not_found(fs().rename(dir_ / "missing", dir_ / "other")));
  EXPECT_TRUE(is_not_found(fs().make_directory(dir_ / "missing" / "child")));
  EXPECT_FALSE(is_already_exists(missing));

  EXPECT_TRUE(is_already_exists(fs().make_directory(dir_ / "folder")));
  EXPECT_TRUE(is_already_exists(fs().make_directory(dir_ / "file")));
  EXPECT_TRUE(is_already_exists(fs().create_exclusive(dir_ / "file", 0600, handle)));
  EXPECT_TRUE(is_already_exists(fs().create_exclusive(dir_ / "link", 0600, handle)));  // never through a link
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_FALSE(is_not_found(fs().make_directory(dir_ / "file")));

  int under_file = fs().list_directory(dir_ / "file" / "x", names);
  EXPECT_EQ(file_problem(under_file), FileProblem::not_a_folder);
  EXPECT_EQ(under_file, not_a_directory_code());
  EXPECT_EQ(file_problem(not_a_directory_code()), FileProblem::not_a_folder);
  EXPECT_EQ(file_problem(fs().open_existing(dir_ / "link", handle)), FileProblem::is_link);
  EXPECT_EQ(file_problem(fs().open_lock_file(dir_ / "link", handle)), FileProblem::is_link);
  EXPECT_EQ(file_problem(fs().open_lock_file(dir_ / "folder", handle)), FileProblem::is_folder);
  EXPECT_EQ(file_problem(fs().remove(dir_ / "folder")), FileProblem::is_folder);
  EXPECT_EQ(file_problem(missing), FileProblem::other);

  // A folder the user may not enter (as an unprivileged user: root may).
  fs::create_directory(dir_ / "shut");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod((dir_ / "shut").c_str(), 0);
  auto denied = testing::run_in_child(testing::drop_privileges, [&] {
    std::vector<std::string> listed;
    return file_problem(fs().list_directory(dir_ / "shut", listed)) == FileProblem::denied ? "denied" : "not denied";
  });
  EXPECT_EQ(denied, "denied");
}

TEST_P(FileSystemContract, ErrorTextsAreTheSystemsAndTheFixedOnes) {
  FileInfo info;
  int missing = fs().lstat(dir_ / "missing", info);
  EXPECT_EQ(file_error_text(missing), "No such file or directory (os error " + std::to_string(missing) + ")");
  EXPECT_EQ(file_error_text(kNotRegularFile), "not a regular file");
  EXPECT_EQ(file_error_text(kWriteZero), "failed to write whole buffer");
  EXPECT_EQ(file_error_text(kLockBusy), "locked by another process");
}

TEST_P(FileSystemContract, FoldersAndNewFilesGetExactlyTheirPermissions) {
  // The process's default permissions take nothing away, nor add.
  for (mode_t mask : {mode_t{0}, mode_t{077}, mode_t{0777}}) {
    mode_t old = ::umask(mask);
    std::string n = std::to_string(mask);
    EXPECT_EQ(fs().make_directory(dir_ / ("folder" + n)), 0);
    create(dir_ / ("file" + n), "text", 0640);
    ::umask(old);
    FileInfo folder, file;
    ASSERT_EQ(fs().lstat(dir_ / ("folder" + n), folder), 0);
    ASSERT_EQ(fs().lstat(dir_ / ("file" + n), file), 0);
    EXPECT_EQ(folder.permissions, 0700u) << "umask " << n;
    EXPECT_EQ(file.permissions, 0640u) << "umask " << n;
    EXPECT_EQ(file_content(dir_ / ("file" + n)), "text");
  }
}

TEST_P(FileSystemContract, ReadsOnlyRegularFilesWhole) {
  std::string large(200'000, 'a');
  large[123'456] = 'b';
  write_file(dir_ / "large", large);
  write_file(dir_ / "empty", "");
  fs::create_directory(dir_ / "folder");
  ::mkfifo((dir_ / "fifo").c_str(), 0600);  // nobody writes: a blocking read would never end

  std::string content = "before";
  ASSERT_EQ(fs().read_regular(dir_ / "large", content), 0);
  EXPECT_EQ(content, large);
  ASSERT_EQ(fs().read_regular(dir_ / "empty", content), 0);
  EXPECT_EQ(content, "");
  content = "kept";
  EXPECT_EQ(fs().read_regular(dir_ / "fifo", content), kNotRegularFile);
  EXPECT_EQ(fs().read_regular(dir_ / "folder", content), kNotRegularFile);
  EXPECT_EQ(content, "kept");
}

TEST_P(FileSystemContract, ListsTheNamesOfAFolder) {
  fs::create_directory(dir_ / "folder");
  for (const char* name : {"a", ".hidden", "한글 이름"}) write_file(dir_ / "folder" / name, "");
  fs::create_directory(dir_ / "folder" / "sub");
  std::vector<std::string> names;
  ASSERT_EQ(fs().list_directory(dir_ / "folder", names), 0);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a", ".hidden", "한글 이름", "sub"}));
  ASSERT_EQ(fs().list_directory(dir_ / "folder" / "sub", names), 0);
  EXPECT_TRUE(names.empty());
}

TEST_P(FileSystemContract, RenameReplacesAndRemoveTakesOneName) {
  write_file(dir_ / "old", "old");
  write_file(dir_ / "new", "new");
  fs::create_symlink("new", dir_ / "link");
  ASSERT_EQ(fs().rename(dir_ / "new", dir_ / "old"), 0);
  EXPECT_EQ(file_content(dir_ / "old"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  ASSERT_EQ(fs().remove(dir_ / "link"), 0);  // the link, not what it named
  EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::exists(dir_ / "old"));
}

TEST_P(FileSystemContract, ALockIsHeldAgainstEveryOtherHandleUntilClosed) {
  NativeHandle first = kNoHandle, second = kNoHandle;
  ASSERT_EQ(fs().open_lock_file(dir_ / "lock", first), 0);
  FileInfo info;
  ASSERT_EQ(fs().lstat(dir_ / "lock", info), 0);
  EXPECT_EQ(info.permissions, 0600u);
  ASSERT_EQ(fs().open_lock_file(dir_ / "lock", second), 0);  // an existing one opens as it is
  ASSERT_EQ(fs().try_lock(first), 0);
  EXPECT_EQ(fs().try_lock(second), kLockBusy);
  // In another process too.
  pid_t child = ::fork();
  if (child == 0) {
    NativeHandle other = kNoHandle;
    int code = system_file_system().open_lock_file(dir_ / "lock", other);
    ::_exit(code == 0 && system_file_system().try_lock(other) == kLockBusy ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the lock";
  ASSERT_EQ(fs().close(first), 0);
  EXPECT_EQ(fs().try_lock(second), 0);

  // A folder locks as well, opened for reading.
  fs::create_directory(dir_ / "folder");
  NativeHandle folder = kNoHandle, again = kNoHandle;
  ASSERT_EQ(fs().open_existing(dir_ / "folder", folder), 0);
  ASSERT_EQ(fs().open_existing(dir_ / "folder", again), 0);
  EXPECT_EQ(fs().try_lock(folder), 0);
  EXPECT_EQ(fs().try_lock(again), kLockBusy);
  for (NativeHandle h : {second, folder, again}) EXPECT_EQ(fs().close(h), 0);
}

TEST_P(FileSystemContract, OwnerCanBeSetToTheOwnersOwn) {
  NativeHandle file = kNoHandle;
  ASSERT_EQ(fs().create_exclusive(dir_ / "file", 0600, file), 0);
  EXPECT_EQ(fs().set_owner(file, {static_cast<uint32_t>(::getuid()), static_cast<uint32_t>(::getgid())}), 0);
  EXPECT_EQ(fs().close(file), 0);
}

TEST_P(FileSystemContract, RandomValuesDiffer) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 16; ++i) seen.insert(fs().random());
  EXPECT_GT(seen.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Backends, FileSystemContract,
                         ::testing::Values(Backend{"machine", nullptr},
                                           Backend{"fault_fs",
                                                   [] { return std::make_unique<testing::FaultyFileSystem>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the fault file system adds: the chosen call fails with the chosen
// code, and the randoms come in the order given.
TEST(FaultFileSystem, FailsOnlyTheChosenCallAndDrawsTheGivenValues) {
  testing::TempDir dir;
  write_file(dir / "file", "x");
  int code = not_a_directory_code();
  testing::FaultyFileSystem faulty;
  faulty.fault = [&](std::string_view op, const fs::path& p) { return op == "rename" && p == dir / "b" ? code : 0; };
  faulty.randoms = {7, 9};
  EXPECT_EQ(faulty.rename(dir / "file", dir / "b"), code);
  EXPECT_TRUE(fs::exists(dir / "file"));
  EXPECT_EQ(faulty.rename(dir / "file", dir / "c"), 0);
  EXPECT_EQ(faulty.random(), 7u);
  EXPECT_EQ(faulty.random(), 9u);
}

}  // namespace
}  // namespace tessary
