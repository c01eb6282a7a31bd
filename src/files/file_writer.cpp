#include "files/file_writer.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "core/json_out.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "platform/environment.hpp"

namespace tessary {
namespace fs = std::filesystem;
namespace {

constexpr int kTempNameAttempts = 65536;
constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kTempPrefix = ".tessary-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomChars = 6;
// A temporary file is locked a moment after it is created; one younger than
// this is never taken for a killed write's.
constexpr int64_t kStaleTempAgeNs = 10'000'000'000;
constexpr int kReadAttempts = 4;
constexpr std::chrono::milliseconds kEmptyReadPause{10};

std::atomic<WriteObserver> g_write_observer{nullptr};

void about_to_change(const fs::path& p) {
  if (WriteObserver observer = g_write_observer.load()) observer(p);
}

// A removal the writer makes, shown to the test seam first.
int remove_file(const fs::path& p, FileSystem& fsys) {
  about_to_change(p);
  return fsys.remove(p);
}

bool own_temp_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomChars + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  for (char c : name.substr(kTempPrefix.size(), kTempRandomChars))
    if (kTempAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool same_state(const FileInfo& a, const FileInfo& b) {
  return a.volume == b.volume && a.file_index == b.file_index && a.size == b.size && a.modified_ns == b.modified_ns;
}

Error changed_since_read(const fs::path& p) {
  return stale_err(fill("{} 파일이 읽은 뒤에 바뀌었습니다", {display_path(p)}));
}

std::string path_info_failed(const fs::path& p, int code) {
  return fill("{} 경로 정보 확인 실패: {}", {display_path(p), file_error_text(code)});
}

std::string read_failed(const fs::path& p, std::string_view reason) {
  return fill("{} 읽기 실패: {}", {display_path(p), reason});
}

// The whole text of a file known to exist (resolved, not a link).
Result<std::string> read_utf8(const fs::path& p, FileSystem& fsys) {
  std::string content;
  if (int code = fsys.read_regular(p, content)) return err(read_failed(p, file_error_text(code)));
  if (!is_valid_utf8(content)) return err(read_failed(p, "stream did not contain valid UTF-8"));
  return content;
}

struct JournalFile {
  std::string path;
  std::optional<std::string> before, backup_before;
  std::string after;  // content_hash of the text written
};

// "pending": the name of the temporary file of the last file's new text
// (absent in an earlier version's journal).
struct Journal {
  std::vector<JournalFile> files;
  std::optional<std::string> pending;
};

bool read_text_or_null(const nlohmann::json& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

std::optional<Journal> parse_journal(std::string_view text) {
  auto value = read_json(text);
  if (!value || !value->is_object() || value->value("version", nlohmann::json()) != 1) return std::nullopt;
  auto files = value->find("files");
  if (files == value->end() || !files->is_array()) return std::nullopt;
  Journal out;
  if (!read_text_or_null(value->value("pending", nlohmann::json()), out.pending)) return std::nullopt;
  for (const auto& f : *files) {
    if (!f.is_object() || !f.contains("path") || !f["path"].is_string() || !f.contains("after") ||
        !f["after"].is_string())
      return std::nullopt;
    JournalFile file{f["path"].get<std::string>(), std::nullopt, std::nullopt, f["after"].get<std::string>()};
    if (!read_text_or_null(f.value("before", nlohmann::json()), file.before) ||
        !read_text_or_null(f.value("backupBefore", nlohmann::json()), file.backup_before))
      return std::nullopt;
    out.files.push_back(std::move(file));
  }
  return out;
}

// Removes the temporary files of our writes that died (killed, power cut):
// they may hold a key. A live write holds its file's lock, so only one that
// no process holds and that is not brand new goes, and none that a journal
// in the folder names (it tells the journal's recovery how far the write
// got). Best effort: a failure leaves the file for the next write.
void remove_stale_temps(const fs::path& dir, FileSystem& fsys) {
  std::vector<std::string> names;
  if (fsys.list_directory(dir, names)) return;
  std::set<std::string> pending;
  for (const auto& name : names) {
    if (!name.ends_with(kJournalSuffix)) continue;
    FileInfo info;
    std::string text;
    if (fsys.lstat(dir / name, info) || info.type != FileInfo::Type::Regular || fsys.read_regular(dir / name, text))
      continue;
    if (auto journal = parse_journal(text); journal && journal->pending) pending.insert(*journal->pending);
  }
  int64_t now = now_ns();
  for (const auto& name : names) {
    if (!own_temp_name(name) || pending.count(name)) continue;
    fs::path p = dir / name;
    NativeHandle file = kNoHandle;
    if (fsys.open_existing(p, file)) continue;
    FileInfo held, named;
    if (fsys.try_lock(file) == 0 && fsys.fstat(file, held) == 0 && held.type == FileInfo::Type::Regular &&
        now - held.modified_ns > kStaleTempAgeNs && fsys.lstat(p, named) == 0 && named.volume == held.volume &&
        named.file_index == held.file_index)
      fsys.remove(p);
    fsys.close(file);
  }
}

// Whether the resolved target holds a file to read: "not found" is the only
// absence; every other failure is an error, never an empty file.
Result<bool> target_present(const fs::path& p, FileSystem& fsys) {
  FileInfo info;
  int code = fsys.stat(p, info);
  if (is_not_found(code)) return false;
  if (code) return err(path_info_failed(p, code));
  return true;
}

// A key that two paths share when they name the same file: the device and
// inode where something exists, else the absolute path with its folder
// resolved.
std::vector<std::string> identity_keys(const fs::path& p, FileSystem& fsys) {
  std::vector<std::string> keys;
  FileInfo info;
  if (fsys.lstat(p, info) == 0)
    keys.push_back("i" + std::to_string(info.volume) + ":" + std::to_string(info.file_index));
  fs::path abs = fs::absolute(p).lexically_normal();
  fs::path dir;
  if (abs.has_parent_path() && fsys.realpath(abs.parent_path(), dir) == 0) abs = dir / abs.filename();
  keys.push_back("p" + path_to_utf8(abs));
  return keys;
}

}  // namespace

namespace {

// content_hash of a text taken piece by piece.
class TextHash {
 public:
  TextHash() : context_(EVP_MD_CTX_new()) { ok_ = context_ && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1; }
  ~TextHash() { EVP_MD_CTX_free(context_); }
  TextHash(const TextHash&) = delete;
  TextHash& operator=(const TextHash&) = delete;

  void add(std::string_view piece) { ok_ = ok_ && EVP_DigestUpdate(context_, piece.data(), piece.size()) == 1; }
  // Lowercase hexadecimal; "" when the digest failed.
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_, digest, &size) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
      out.push_back(kHex[digest[i] >> 4]);
      out.push_back(kHex[digest[i] & 15]);
    }
    return out;
  }

 private:
  EVP_MD_CTX* context_;
  bool ok_;
};

}  // namespace

std::string content_hash(std::string_view text) {
  TextHash hash;
  hash.add(text);
  return hash.hex();
}

void set_write_observer(WriteObserver observer) { g_write_observer = observer; }

fs::path journal_path_for(const fs::path& path) {
  fs::path out = path;
  out.replace_filename(path_from_utf8(path_to_utf8(path.filename()) + std::string(kJournalSuffix)));
  return out;
}

void write_json(JsonOut& out, const WrittenFile& file) {
  out.begin_object().key("path").string(file.path).key("backup").or_null(file.backup).end_object();
}

std::string display_path(const fs::path& path) { return to_valid_utf8(path_to_utf8(path)); }

fs::path backup_path_for(const fs::path& target) {
  std::string name = path_to_utf8(target.filename());
  size_t dot = name.rfind('.');
  std::string stem = name, ext = "cfg";
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot + 1);
    if (!is_valid_utf8(ext)) ext = "cfg";
  }
  fs::path out = target;
  out.replace_filename(path_from_utf8(stem + "." + ext + ".tessary.bak"));
  return out;
}

Result<fs::path> resolve_config_target(const fs::path& path, FileSystem& fsys) {
  FileInfo own;
  int code = fsys.lstat(path, own);
  if (is_not_found(code)) return path;
  if (code) return err(path_info_failed(path, code));
  if (own.type != FileInfo::Type::Symlink) return path;

  fs::path canonical;
  if (int c = fsys.realpath(path, canonical))
    return err(fill("{} 심볼릭 링크 대상 확인 실패: {}", {display_path(path), file_error_text(c)}));
  FileInfo target;
  if (int c = fsys.stat(canonical, target))
    return err(fill("{} 심볼릭 링크 대상 정보 확인 실패: {}", {display_path(path), file_error_text(c)}));
  if (target.type != FileInfo::Type::Regular)
    return err(fill("{} 심볼릭 링크 대상이 일반 파일이 아닙니다: {}", {display_path(path), display_path(canonical)}));
  return canonical;
}

Result<bool> config_path_exists(const fs::path& path, FileSystem& fsys) {
  FileInfo own;
  int code = fsys.lstat(path, own);
  if (code == 0) return true;
  if (is_not_found(code)) return false;
  return err(path_info_failed(path, code));
}

Result<std::string> read_config_text(const fs::path& path, FileSystem& fsys) {
  auto target = resolve_config_target(path, fsys);
  if (!target) return std::move(target).take_error();
  auto present = target_present(*target, fsys);
  if (!present) return std::move(present).take_error();
  if (!*present) return std::string();
  return read_utf8(*target, fsys);
}

Result<std::optional<FileStamp>> read_existing_config_stamp(const fs::path& path, FileSystem& fsys) {
  auto exists = config_path_exists(path, fsys);
  if (!exists) return std::move(exists).take_error();
  if (!*exists) return std::optional<FileStamp>();
  auto stamp = read_config_stamp(path, fsys);
  if (!stamp) return std::move(stamp).take_error();
  return std::optional<FileStamp>(std::move(stamp).value());
}

Result<std::optional<std::string>> read_existing_config_text(const fs::path& path, FileSystem& fsys) {
  auto exists = config_path_exists(path, fsys);
  if (!exists) return std::move(exists).take_error();
  if (!*exists) return std::optional<std::string>();
  auto text = read_config_text(path, fsys);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
}

Result<FileStamp> read_config_stamp(const fs::path& path, FileSystem& fsys) {
  auto target = resolve_config_target(path, fsys);
  if (!target) return std::move(target).take_error();
  FileStamp stamp{*target, false, {}, {}};
  for (int attempt = 1;; ++attempt) {
    int code = fsys.stat(*target, stamp.info);
    if (is_not_found(code)) {
      stamp.present = false;
      stamp.info = {};
      stamp.text.clear();
      return stamp;
    }
    if (code) return err(path_info_failed(*target, code));
    auto text = read_utf8(*target, fsys);
    if (!text) return std::move(text).take_error();
    stamp.present = true;
    stamp.text = std::move(text).value();
    // An editor that saves by truncating and writing shows an empty or a
    // partial file for an instant: such a read is made again (an empty one
    // after a pause, as an empty file looks just like that instant), and at
    // the write the check sees any change.
    if (attempt == kReadAttempts) return stamp;
    if (stamp.text.empty())
      std::this_thread::sleep_for(kEmptyReadPause);
    else if (stamp.text.size() == stamp.info.size)
      return stamp;
  }
}

Result<void> check_unchanged(const FileStamp& stamp, FileSystem& fsys) {
  FileInfo now;
  int code = fsys.stat(stamp.target, now);
  if (!stamp.present) {
    if (is_not_found(code)) return Ok{};
    return changed_since_read(stamp.target);
  }
  if (code || !same_state(now, stamp.info)) return changed_since_read(stamp.target);
  // The time may not have moved for a save within one clock tick.
  std::string text;
  if (fsys.read_regular(stamp.target, text) || text != stamp.text) return changed_since_read(stamp.target);
  return Ok{};
}

void give_new_file_owner(const fs::path& made, NativeHandle file, FileSystem& fsys) {
  auto home = user_profile_dir();
  FileInfo profile, parent, now;
  if (!home || fsys.stat(*home, profile) || fsys.stat(made.parent_path().empty() ? "." : made.parent_path(), parent) ||
      fsys.fstat(file, now))
    return;
  // Only in a folder of the profile's owner: one that root makes in a
  // system folder, or in another user's, stays root's. And only for another
  // user: an ordinary run makes its files its own, and the group the system
  // gave them (a setgid folder's) stays.
  if (parent.owner.user != profile.owner.user || now.owner.user == profile.owner.user) return;
  (void)fsys.set_owner(file, profile.owner);
}

Result<void> create_folders(const fs::path& dir, FileSystem& fsys) {
  FileInfo info;
  int code = fsys.stat(dir, info);
  if (code == 0)
    return info.type == FileInfo::Type::Directory
               ? Result<void>()
               : kind_err(FileProblem::not_a_folder, file_error_text(not_a_directory_code()));
  if (!is_not_found(code)) return kind_err(file_problem(code), file_error_text(code));
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    auto up = create_folders(parent, fsys);
    if (!up) return up;
  }
  code = fsys.make_directory(dir);
  if (is_already_exists(code) && fsys.stat(dir, info) == 0 && info.type == FileInfo::Type::Directory) return Ok{};
  if (code) return kind_err(file_problem(code), file_error_text(code));
  NativeHandle made = kNoHandle;
  if (fsys.open_existing(dir, made) == 0) {
    give_new_file_owner(dir, made, fsys);
    fsys.close(made);
  }
  return Ok{};
}

namespace {

// A file's new content written beside it and flushed, not yet renamed over
// it. Its lock is held while it lives, so no sweep takes it.
struct TempFile {
  fs::path path;
  NativeHandle handle = kNoHandle;
};

Result<TempFile> write_temp(const fs::path& path, const std::string& bytes, FileSystem& fsys);
// The text `make` makes, written to a temporary file beside `path` as it
// comes, not yet flushed (see flush_temp); its content_hash and size.
struct MadeText;
Result<MadeText> write_made_temp(const fs::path& path, const TextMaker& make, FileSystem& fsys);
Result<void> flush_temp(TempFile& temp, FileSystem& fsys);
// Renames `temp` over `path`, only while the file is what `expect` saw; a
// temporary file not renamed stays for the caller to discard.
Result<void> rename_temp(TempFile& temp, const fs::path& path, FileSystem& fsys, const FileStamp* expect,
                         bool target_locked);
void discard_temp(TempFile& temp, FileSystem& fsys);

// One file of the transaction about to be written: the only files a journal
// found beside it may put back.
struct CurrentFile {
  fs::path configured;
  fs::path target;  // after resolve_config_target
};
Result<void> recover_before_write(const std::vector<CurrentFile>& current, FileSystem& fsys);

Result<void> atomic_write_checked(const fs::path& path, const std::string& bytes, FileSystem& fsys,
                                  const FileStamp* expect, bool target_locked = false) {
  auto temp = write_temp(path, bytes, fsys);
  if (!temp) return std::move(temp).take_error();
  auto renamed = rename_temp(*temp, path, fsys, expect, target_locked);
  if (!renamed) discard_temp(*temp, fsys);
  return renamed;
}

// The lock of the file a read saw, held while the write based on it runs
// (see the header): a cooperating editor never saves in between.
class TargetLock {
 public:
  TargetLock(FileSystem& fsys) : fsys_(fsys) {}
  TargetLock(const TargetLock&) = delete;
  ~TargetLock() {
    if (handle_ != kNoHandle) fsys_.close(handle_);
  }
  // False when the file cannot be opened or another holds its lock.
  bool take(const fs::path& p) { return fsys_.open_existing(p, handle_) == 0 && fsys_.try_lock(handle_) == 0; }

 private:
  FileSystem& fsys_;
  NativeHandle handle_ = kNoHandle;
};

// A file's new text: held, or made into its temporary file, of which only
// its content_hash and size are known here.
struct NewText {
  const std::string* held = nullptr;
  std::string hash;
  uint64_t size = 0;

  static NewText of(const std::string& text) { return {&text, {}, text.size()}; }
  bool same_as(std::string_view text) const {
    if (held) return *held == text;
    return text.size() == size && content_hash(text) == hash;
  }
  std::string content_hash_of() const { return held ? content_hash(*held) : hash; }
};

struct MadeText {
  TempFile temp;
  NewText text;
};

// `prepared`: the new content's temporary file, written before (a
// transaction's last file, or a text made as it was written); renamed here
// unless the write stops first.
Result<WrittenFile> write_with_backup_based(const fs::path& path, const NewText& contents, const FileStamp* based_on,
                                            FileSystem& fsys, const std::vector<std::string>* ours = nullptr,
                                            TempFile* prepared = nullptr) {
  auto resolved = resolve_config_target(path, fsys);
  if (!resolved) return std::move(resolved).take_error();
  const fs::path& target = *resolved;
  if (based_on && target != based_on->target) return changed_since_read(path);
  // Taken before the backup too: a backup of a save in progress (an empty
  // file) must not replace the last one.
  TargetLock lock(fsys);
  if (based_on && based_on->present && !lock.take(target)) return changed_since_read(target);

  fs::path parent = target.parent_path();
  if (!parent.empty()) {
    auto made = create_folders(parent, fsys);
    if (!made) return err(fill("{} 생성 실패: {}", {display_path(parent), made.error()}));
  }

  auto present = target_present(target, fsys);
  if (!present) return std::move(present).take_error();
  if (based_on && *present != based_on->present) return changed_since_read(target);
  WrittenFile written{display_path(target), std::nullopt};
  if (*present) {
    auto old = read_utf8(target, fsys);
    if (!old) return std::move(old).take_error();
    if (based_on && *old != based_on->text) return changed_since_read(target);
    if (contents.same_as(*old)) return written;
    // The product's own earlier text would push the user's last own
    // version out of the backup.
    bool own_text = ours && !ours->empty() && std::find(ours->begin(), ours->end(), content_hash(*old)) != ours->end();
    if (!own_text) {
      fs::path backup = backup_path_for(target);
      auto saved = atomic_write(backup, *old, fsys);
      if (!saved) return std::move(saved).take_error();
      written.backup = display_path(backup);
    }
  }
  bool locked = based_on && based_on->present;
  auto replaced = prepared ? rename_temp(*prepared, target, fsys, based_on, locked)
                           : atomic_write_checked(target, *contents.held, fsys, based_on, locked);
  if (!replaced) return std::move(replaced).take_error();
  return written;
}

Result<WrittenFile> write_one(const fs::path& path, const std::string& contents, const FileStamp* based_on,
                              FileSystem& fsys) {
  auto target = resolve_config_target(path, fsys);
  if (!target) return std::move(target).take_error();
  auto recovered = recover_before_write({{path, *target}}, fsys);
  if (!recovered) return std::move(recovered).take_error();
  return write_with_backup_based(path, NewText::of(contents), based_on, fsys);
}

}  // namespace

Result<WrittenFile> write_with_backup(const fs::path& path, const std::string& contents, FileSystem& fsys) {
  return write_one(path, contents, nullptr, fsys);
}

Result<WrittenFile> write_with_backup(const fs::path& path, const std::string& contents, const FileStamp& based_on,
                                      FileSystem& fsys) {
  return write_one(path, contents, &based_on, fsys);
}

Result<void> atomic_write(const fs::path& path, const std::string& bytes, FileSystem& fsys) {
  return atomic_write_checked(path, bytes, fsys, nullptr);
}

Result<void> atomic_write(const fs::path& path, const std::string& bytes, const FileStamp& expect, FileSystem& fsys) {
  return atomic_write_checked(path, bytes, fsys, &expect);
}

namespace {

// A new temporary file beside `path`, locked, with the permissions the file
// there may have.
Result<TempFile> create_temp(const fs::path& path, FileSystem& fsys) {
  if (path.empty() || !path.has_relative_path()) return err(std::string(kMissingParentDirectory));
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";

  // Keys live in these files: owner-only, and never wider than before.
  uint32_t permissions = 0600;
  FileInfo existing;
  bool replaces = fsys.lstat(path, existing) == 0 && existing.type == FileInfo::Type::Regular;
  if (replaces) permissions = existing.permissions & 0600;

  remove_stale_temps(dir, fsys);
  TempFile temp;
  int code = 0;
  bool taken = true;
  for (int attempt = 0; attempt < kTempNameAttempts && taken; ++attempt) {
    std::string name(kTempPrefix);
    for (size_t i = 0; i < kTempRandomChars; ++i) name.push_back(kTempAlphabet[fsys.random() % kTempAlphabet.size()]);
    name += kTempSuffix;
    temp.path = dir / name;
    code = fsys.create_exclusive(temp.path, permissions, temp.handle);
    taken = is_already_exists(code);
  }
  if (taken) return err("too many temporary files exist");
  if (code) return err(file_error_text(code));
  // Held until the file is renamed or removed: a later write's sweep leaves
  // it alone while this process lives.
  (void)fsys.try_lock(temp.handle);
  // A file replaced keeps its owner, a new one is the profile's: a run as
  // root on a user's profile (sudo -E) must not leave the tool a file it
  // cannot read.
  FileInfo made;
  if (!replaces)
    give_new_file_owner(temp.path, temp.handle, fsys);
  else if (fsys.fstat(temp.handle, made) == 0 && !(made.owner == existing.owner))
    (void)fsys.set_owner(temp.handle, existing.owner);
  return temp;
}

// The system's code of the first failed write, or 0.
int write_all(NativeHandle file, std::string_view bytes, FileSystem& fsys) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = 0;
    int code = fsys.write(file, bytes.data() + done, bytes.size() - done, n);
    if (code == 0 && n == 0) code = kWriteZero;
    if (code) return code;
    done += n;
  }
  return 0;
}

Result<TempFile> write_temp(const fs::path& path, const std::string& bytes, FileSystem& fsys) {
  auto temp = create_temp(path, fsys);
  if (!temp) return temp;
  int code = write_all(temp->handle, bytes, fsys);
  if (code == 0) code = fsys.sync(temp->handle);
  if (code) {
    discard_temp(*temp, fsys);
    return err(file_error_text(code));
  }
  return temp;
}

// The pieces of a made text go to its file and its hash as they come.
class TempSink final : public TextSink {
 public:
  TempSink(NativeHandle file, FileSystem& fsys) : file_(file), fsys_(fsys) {}
  void append(std::string_view piece) override {
    if (code_) return;
    code_ = write_all(file_, piece, fsys_);
    hash_.add(piece);
    size_ += piece.size();
  }
  int code() const { return code_; }
  std::string hash() { return hash_.hex(); }
  uint64_t size() const { return size_; }

 private:
  NativeHandle file_;
  FileSystem& fsys_;
  TextHash hash_;
  uint64_t size_ = 0;
  int code_ = 0;
};

Result<MadeText> write_made_temp(const fs::path& path, const TextMaker& make, FileSystem& fsys) {
  auto temp = create_temp(path, fsys);
  if (!temp) return std::move(temp).take_error();
  TempSink sink(temp->handle, fsys);
  make(sink);
  if (int code = sink.code()) {
    discard_temp(*temp, fsys);
    return err(file_error_text(code));
  }
  std::string hash = sink.hash();
  if (hash.empty()) {
    discard_temp(*temp, fsys);
    return err("Cannot hash the new text");
  }
  return MadeText{std::move(temp).value(), {nullptr, std::move(hash), sink.size()}};
}

Result<void> flush_temp(TempFile& temp, FileSystem& fsys) {
  if (int code = fsys.sync(temp.handle)) return err(file_error_text(code));
  return Ok{};
}

Result<void> rename_temp(TempFile& temp, const fs::path& path, FileSystem& fsys, const FileStamp* expect,
                         bool target_locked) {
  // The last look at the target, as close to the rename as it can be, with
  // the target's own lock held (see the header).
  Result<void> unchanged;
  int code = 0;
  {
    TargetLock lock(fsys);
    if (expect) {
      if (expect->present && !target_locked && !lock.take(expect->target))
        unchanged = changed_since_read(expect->target);
      else
        unchanged = check_unchanged(*expect, fsys);
    }
    if (unchanged) {
      about_to_change(path);
      code = fsys.rename(temp.path, path);
    }
  }
  if (code == 0 && unchanged) {
    // Closed after the rename, which the lock must cover; the data was
    // flushed, so a failed close loses nothing.
    fsys.close(temp.handle);
    temp = {};
  }
  if (!unchanged) return unchanged;
  if (code) return err(file_error_text(code));
  return Ok{};
}

// A failure here leaves the temporary file for a later sweep.
void discard_temp(TempFile& temp, FileSystem& fsys) {
  if (temp.handle == kNoHandle) return;
  fsys.remove(temp.path);
  fsys.close(temp.handle);
  temp = {};
}

Result<FileSnapshot> snapshot_file(const fs::path& path, FileSystem& fsys) {
  auto resolved = resolve_config_target(path, fsys);
  if (!resolved) return std::move(resolved).take_error();
  auto exists = config_path_exists(*resolved, fsys);
  if (!exists) return std::move(exists).take_error();
  FileSnapshot snap{*resolved, std::nullopt};
  if (*exists) {
    auto text = read_config_text(*resolved, fsys);
    if (!text) return std::move(text).take_error();
    snap.previous = std::move(text).value();
  }
  return snap;
}

struct TransactionPair {
  FileSnapshot target, backup;
};

// Puts one file back to its snapshot. A file that already holds its old
// content is left alone: rewriting it could only fail (a read-only folder)
// and would report a loss where there is none.
bool put_back(const FileSnapshot& snap, std::vector<std::string>& failures, FileSystem& fsys) {
  if (!snap.previous) {
    auto there = config_path_exists(snap.path, fsys);
    if (there && !*there) return true;
    int code = remove_file(snap.path, fsys);
    if (code && !is_not_found(code)) failures.push_back(file_error_text(code));
    return code == 0 || is_not_found(code);
  }
  auto there = config_path_exists(snap.path, fsys);
  auto now = read_config_text(snap.path, fsys);
  if (there && *there && now && *now == *snap.previous) return true;
  auto r = atomic_write(snap.path, *snap.previous, fsys);
  if (!r) failures.push_back(r.error());
  return r.ok();
}

// The journal as write_json_declared lays it out (declared order, two
// spaces a level), written straight from the texts: the files' old texts,
// large ones too, are neither copied into JSON values nor escaped twice.
Result<std::string> journal_text(const std::vector<TransactionPair>& pairs, const std::vector<NewText>& texts,
                                 const TempFile* pending) {
  std::string out = "{\n  \"version\": 1,\n  \"files\": [";
  bool valid = true;
  auto text = [&](std::string_view key, const std::optional<std::string>& value, bool last) {
    out.append("      \"").append(key).append("\": ");
    if (value) {
      valid = valid && is_valid_utf8(*value);
      out += json_string(*value);
    } else {
      out += "null";
    }
    out += last ? "\n" : ",\n";
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    out += i ? ",\n    {\n" : "\n    {\n";
    text("path", display_path(pairs[i].target.path), false);
    text("before", pairs[i].target.previous, false);
    text("after", texts[i].content_hash_of(), false);
    text("backupBefore", pairs[i].backup.previous, true);
    out += "    }";
  }
  out += pairs.empty() ? "]" : "\n  ]";
  if (pending) {
    std::string name = path_to_utf8(pending->path.filename());
    valid = valid && is_valid_utf8(name);
    out += ",\n  \"pending\": " + json_string(name);
  }
  out += "\n}";
  if (!valid) return err("text that is not valid UTF-8 cannot be written as JSON");
  return out;
}

// The text of a regular file at the path itself (a link there is not
// followed); nothing when there is none.
std::optional<std::string> own_regular_text(const fs::path& p, FileSystem& fsys) {
  FileInfo info;
  if (fsys.lstat(p, info) || info.type != FileInfo::Type::Regular) return std::nullopt;
  auto text = read_utf8(p, fsys);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// What a temporary file named by a journal tells: whether the write of the
// last file was still to come.
enum class Pending {
  unknown,  // none named, or something else is there
  absent,   // renamed over the file (or never made)
  present,  // the write died before its rename
  held,     // a live write's
};

Pending pending_state(const std::optional<fs::path>& p, FileSystem& fsys) {
  if (!p) return Pending::unknown;
  NativeHandle file = kNoHandle;
  int code = fsys.open_existing(*p, file);
  if (is_not_found(code)) return Pending::absent;
  if (code) return Pending::unknown;
  FileInfo info;
  Pending state = Pending::unknown;
  if (fsys.fstat(file, info) == 0 && info.type == FileInfo::Type::Regular)
    state = fsys.try_lock(file) == kLockBusy ? Pending::held : Pending::present;
  fsys.close(file);
  return state;
}

// Puts back a backup that the killed write gave the file's old text, to
// what the backup held before.
void put_back_backup(const fs::path& backup, const JournalFile& f, std::vector<std::string>& failures,
                     FileSystem& fsys) {
  if (!f.before || f.backup_before == f.before || own_regular_text(backup, fsys) != f.before) return;
  if (f.backup_before) {
    auto r = atomic_write(backup, *f.backup_before, fsys);
    if (!r) failures.push_back(r.error());
  } else if (int code = remove_file(backup, fsys); code && !is_not_found(code)) {
    failures.push_back(file_error_text(code));
  }
}

// Puts back one of the files written before the last one (our records): its
// old text only where the writer kept that text in the backup just before
// it replaced the file, which a journal cannot make up; a file the write
// created is removed only where the path itself holds it (no link). True
// when the file was put back.
bool put_back_written(const CurrentFile& file, const JournalFile& f, std::vector<std::string>& failures,
                      FileSystem& fsys) {
  auto now = snapshot_file(file.target, fsys);
  if (!now) return false;
  bool is_new = now->previous && content_hash(*now->previous) == f.after;
  bool is_old = now->previous == f.before;
  fs::path backup = backup_path_for(file.target);
  if (is_old || !is_new) {
    if (is_old) put_back_backup(backup, f, failures, fsys);
    return false;
  }
  if (f.before) {
    if (own_regular_text(backup, fsys) != f.before) return false;
    auto r = atomic_write(file.target, *f.before, fsys);
    if (!r) {
      failures.push_back(r.error());
      return true;
    }
    put_back_backup(backup, f, failures, fsys);
    return true;
  }
  FileInfo own;
  if (fsys.lstat(file.configured, own) || own.type != FileInfo::Type::Regular) return false;
  if (int code = remove_file(file.configured, fsys); code && !is_not_found(code))
    failures.push_back(file_error_text(code));
  return true;
}

// What a killed transaction left, put back as one: the journal beside its
// last file (the tool's own, which others edit) names the temporary file of
// that file's new text. While it is there the write died before the last
// rename, so the files written before it (our records) go back to their old
// texts, whatever was done to the last file since; once it is gone the
// write was whole, and the records stay. The last file itself is never
// written here. Only the files of the current transaction (`current`, the
// last one in the last place) are touched; a journal of other files, one
// that does not read, or one of an earlier version whose last file changed
// since, is dropped. True when a file (not only a backup) was put back.
Result<bool> recover_journal(const fs::path& journal, const std::vector<CurrentFile>& current, FileSystem& fsys) {
  // Only a regular file can be ours. A folder that cannot be looked into
  // holds none that could be dealt with: the write there reports its own
  // failure.
  FileInfo info;
  if (fsys.lstat(journal, info) || info.type != FileInfo::Type::Regular) return false;
  auto drop = [&](bool wrote = false) -> Result<bool> {
    int code = remove_file(journal, fsys);
    if (code && !is_not_found(code))
      return err(fill("{} 삭제 실패: {}", {display_path(journal), file_error_text(code)}));
    return wrote;
  };
  // One that cannot be used is no reason to refuse every later write.
  auto text = read_utf8(journal, fsys);
  if (!text) return drop();
  auto parsed = parse_journal(*text);
  if (!parsed || parsed->files.empty()) return drop();

  // Each named file in its place: the last one is the current last one, the
  // others among the current others. Anything else is left alone.
  const CurrentFile& last = current.back();
  if (parsed->files.back().path != display_path(last.target)) return drop();
  std::set<std::string> named;
  std::vector<std::pair<const JournalFile*, const CurrentFile*>> written;
  for (size_t i = 0; i < parsed->files.size(); ++i) {
    const JournalFile& f = parsed->files[i];
    if (!named.insert(f.path).second) return drop();
    if (i + 1 == parsed->files.size()) break;
    for (size_t k = 0; k + 1 < current.size(); ++k)
      if (f.path == display_path(current[k].target)) written.push_back({&f, &current[k]});
  }

  std::optional<fs::path> pending_path;
  if (parsed->pending && own_temp_name(*parsed->pending))
    pending_path = last.target.parent_path() / path_from_utf8(*parsed->pending);
  Pending pending = pending_state(pending_path, fsys);
  if (pending == Pending::held) return stale_err(fill("{} 다른 쓰기가 진행 중입니다", {display_path(last.target)}));

  auto now = snapshot_file(last.target, fsys);
  if (!now) return drop();
  const JournalFile& f = parsed->files.back();
  bool done;
  if (now->previous && content_hash(*now->previous) == f.after)
    done = true;
  else if (now->previous == f.before)
    done = false;
  else if (pending == Pending::unknown)
    return drop();  // an earlier version's journal: nothing tells
  else
    done = pending == Pending::absent;
  if (done) return drop();

  std::vector<std::string> failures;
  bool wrote = false;
  for (auto it = written.rbegin(); it != written.rend(); ++it)
    wrote = put_back_written(*it->second, *it->first, failures, fsys) || wrote;
  // The writer puts a file's old text into its backup just before the file.
  put_back_backup(backup_path_for(last.target), f, failures, fsys);
  if (!failures.empty()) return err(failures.front());
  if (pending == Pending::present) {
    // Its text may hold a key. A sweep takes it when this fails.
    (void)remove_file(*pending_path, fsys);
  }
  return drop(wrote);
}

// Before a write of the current transaction: a killed one's journal beside
// its last file is dealt with (also one beside the configured path, where an
// earlier version put it); a stale error when that put a file back, since
// the step read the files half written.
Result<void> recover_before_write(const std::vector<CurrentFile>& current, FileSystem& fsys) {
  const CurrentFile& last = current.back();
  std::vector<fs::path> journals{journal_path_for(last.target)};
  if (last.configured != last.target) journals.push_back(journal_path_for(last.configured));
  bool wrote = false;
  for (const auto& journal : journals) {
    auto recovered = recover_journal(journal, current, fsys);
    if (!recovered) return std::move(recovered).take_error();
    wrote = wrote || *recovered;
  }
  if (wrote) return stale_err(fill("{} 중단된 쓰기를 되돌렸습니다", {display_path(last.target)}));
  return Ok{};
}

// Whether the journal can go beside the last file: nothing there, or a
// regular file (ours). Anything else is not ours to replace, and the
// transaction is written without one.
bool journal_place_free(const fs::path& journal, FileSystem& fsys) {
  FileInfo info;
  int code = fsys.lstat(journal, info);
  return is_not_found(code) || (code == 0 && info.type == FileInfo::Type::Regular);
}

}  // namespace

Result<std::vector<WrittenFile>> write_files_transaction(const std::vector<TransactionEntry>& entries,
                                                         FileSystem& fsys) {
  if (entries.empty()) return std::vector<WrittenFile>();
  // The step may have read files that a killed write left half done: it
  // starts again from what was there before that write.
  std::vector<CurrentFile> current;
  for (const auto& entry : entries) {
    auto target = resolve_config_target(entry.path, fsys);
    if (!target) return std::move(target).take_error();
    current.push_back({entry.path, std::move(target).value()});
  }
  auto recovered = recover_before_write(current, fsys);
  if (!recovered) return std::move(recovered).take_error();

  std::vector<TransactionPair> pairs;
  std::set<std::string> seen;
  auto claim = [&](const fs::path& p) {
    bool fresh = true;
    for (auto& key : identity_keys(p, fsys)) fresh = seen.insert(key).second && fresh;
    return fresh;
  };
  for (const auto& entry : entries) {
    auto target = snapshot_file(entry.path, fsys);
    if (!target) return std::move(target).take_error();
    auto backup = snapshot_file(backup_path_for(target->path), fsys);
    if (!backup) return std::move(backup).take_error();
    bool target_fresh = claim(target->path);
    bool backup_fresh = claim(backup->path);
    if (!target_fresh || !backup_fresh) return err(std::string(kSameFileInTransaction));
    pairs.push_back({std::move(target).value(), std::move(backup).value()});
  }

  for (size_t i = 0; i < entries.size(); ++i) {
    const TransactionEntry& entry = entries[i];
    const FileSnapshot& target = pairs[i].target;
    // A file that changed since its read fails the whole step before any write.
    if (entry.based_on &&
        (target.path != entry.based_on->target || target.previous.has_value() != entry.based_on->present ||
         target.previous.value_or("") != entry.based_on->text))
      return changed_since_read(target.path);
  }

  // A text made as it is written goes to its temporary file now: what it
  // is, is known only then. Those not renamed at the end are discarded.
  std::vector<std::optional<TempFile>> made(entries.size());
  std::vector<NewText> texts;
  auto discard_made = [&] {
    for (auto& temp : made)
      if (temp) discard_temp(*temp, fsys);
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].make) {
      texts.push_back(NewText::of(entries[i].contents));
      continue;
    }
    const fs::path& target = pairs[i].target.path;
    if (target.has_parent_path()) {
      auto folder = create_folders(target.parent_path(), fsys);
      if (!folder) {
        discard_made();
        return err(fill("{} 생성 실패: {}", {display_path(target.parent_path()), folder.error()}));
      }
    }
    auto text = write_made_temp(target, entries[i].make, fsys);
    if (!text) {
      discard_made();
      return std::move(text).take_error();
    }
    made[i] = std::move(text->temp);
    texts.push_back(std::move(text->text));
  }

  bool changes = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& previous = pairs[i].target.previous;
    changes = changes || !previous || !texts[i].same_as(*previous);
  }
  if (!changes) {
    discard_made();
    std::vector<WrittenFile> unchanged;
    for (const auto& pair : pairs) unchanged.push_back({display_path(pair.target.path), std::nullopt});
    return unchanged;
  }
  for (auto& temp : made) {
    if (!temp) continue;
    auto flushed = flush_temp(*temp, fsys);
    if (!flushed) {
      discard_made();
      return std::move(flushed).take_error();
    }
  }

  const fs::path& last = pairs.back().target.path;
  fs::path journal = journal_path_for(last);
  bool journaled = entries.size() > 1 && journal_place_free(journal, fsys);
  // The last file's new text is written first, and the journal names it: its
  // rename is the moment the transaction is whole (see recover_journal).
  std::optional<TempFile> pending;
  if (journaled) {
    if (last.has_parent_path()) {
      auto folder = create_folders(last.parent_path(), fsys);
      if (!folder) {
        discard_made();
        return err(fill("{} 생성 실패: {}", {display_path(last.parent_path()), folder.error()}));
      }
    }
    const auto& previous = pairs.back().target.previous;
    if (made.back()) {
      pending = std::move(made.back());
      made.back().reset();
    } else if (!previous || !texts.back().same_as(*previous)) {
      auto temp = write_temp(last, entries.back().contents, fsys);
      if (!temp) {
        discard_made();
        return std::move(temp).take_error();
      }
      pending = std::move(temp).value();
    }
    auto text = journal_text(pairs, texts, pending ? &*pending : nullptr);
    auto saved = text ? atomic_write(journal, *text, fsys) : Result<void>(std::move(text).take_error());
    if (!saved) {
      if (pending) discard_temp(*pending, fsys);
      discard_made();
      return std::move(saved).take_error();
    }
  }

  std::vector<WrittenFile> written;
  for (size_t j = 0; j < entries.size(); ++j) {
    const FileStamp* based_on = entries[j].based_on ? &*entries[j].based_on : nullptr;
    TempFile* prepared = made[j] ? &*made[j] : j + 1 == entries.size() && pending ? &*pending : nullptr;
    auto w = write_with_backup_based(pairs[j].target.path, texts[j], based_on, fsys, &entries[j].ours, prepared);
    if (w) {
      written.push_back(std::move(w).value());
      continue;
    }
    discard_made();
    std::vector<std::string> failures;
    // The failed entry's own target was never replaced (its temporary file
    // never took its place); what is there now may be another program's
    // save, so only its backup is put back.
    put_back(pairs[j].backup, failures, fsys);
    for (size_t i = j; i-- > 0;) {
      if (put_back(pairs[i].target, failures, fsys)) {
        put_back(pairs[i].backup, failures, fsys);
      } else {
        // The backup may hold the only copy of the old content now.
        failures.push_back(fill("{} was left as it is", {display_path(pairs[i].backup.path)}));
      }
    }
    // Left behind when the files could not all be put back: the next
    // transaction tries again, and the last file's temporary file tells it
    // that file was never written.
    if (failures.empty() && journaled) (void)remove_file(journal, fsys);
    if (pending) {
      if (failures.empty())
        discard_temp(*pending, fsys);
      else
        fsys.close(pending->handle);
    }
    if (failures.empty()) return std::move(w).take_error();  // a stale failure stays stale
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return err(fill("{}; rollback incomplete: {}", {w.error(), joined}));
  }
  discard_made();
  // Not renamed when the last file was already right.
  if (pending) discard_temp(*pending, fsys);
  if (journaled) (void)remove_file(journal, fsys);
  return written;
}

}  // namespace tessary
