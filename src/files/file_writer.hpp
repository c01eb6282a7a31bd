// The one road by which the tools' configuration files and our records beside
// them are read and written: links followed to their regular target, an
// unchanged file left alone, the old content kept in a backup beside it, the
// new content written to a temporary file in the same folder, flushed and
// renamed over the target. Files that must change together are written as
// one transaction that is put back in reverse order when a write fails.
//
// A step that edits a file reads it with `read_config_stamp` and writes
// with the stamp as the base: just before each rename the writer checks the
// target again (identity, size, modification time, then the text) and fails
// with a stale error when it is not what the edit was made from, writing
// nothing over it; `retry_stale` runs the step's read, edit and write again.
// What remains is the instant between that last check and the rename (a few
// system calls): an editor that saves then is written over. The writer holds
// the target's own lock (flock on Linux) over check and rename, so an editor
// that takes it while it saves is safe; one that does not cannot be made
// safe without its cooperation.
//
// A transaction first writes its last file's new text to a temporary file,
// then a journal beside that file (its name + ".tessary-journal", beside a
// link's target) that names it, with each file's old text, its backup's old
// text and a hash of its new text; the journal is removed once every file
// is written. A write that died on the way (killed, power cut) leaves it
// behind, and the next write of the same last file deals with it first:
// while the temporary file is there the last rename never happened, so the
// files before it go back to their old texts, whatever was done to the
// last file since (the write then fails stale, so the step reads the files
// again); once it is gone the transaction was whole and they stay. Files
// written together are never left half of one write and half of the other.
// Put the file others edit (the tool's own) last and our records before it.
// A recovery never writes the last file, puts back only the current
// transaction's own files in their own places, an old text only where the
// writer kept it in that file's backup, and removes nothing through a link.
// A journal of other files is dropped; anything at its place that is not a
// regular file is left alone, and the transaction runs without a journal.
//
// A backup keeps the user's last own version: an entry names the texts this
// product wrote there (`ours`, as `content_hash`es), and an old text that is
// one of them does not replace the backup.
//
// Temporary files are named ".tessary-XXXXXX.tmp" and locked while they
// live; a write in a folder first removes those of its own that no live
// process holds and that are older than a few seconds (a killed write's).
//
// Error texts are Korean, but for "Missing parent directory",
// "...; rollback incomplete: ..." and the duplicate-path refusal; callers
// pass them on as their step's error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_out.hpp"
#include "core/result.hpp"
#include "platform/file_system.hpp"

namespace tessary {

// One file written (or left alone because its content was already right).
struct WrittenFile {
  std::string path;                   // display form of the target written
  std::optional<std::string> backup;  // the backup that got the old content
};

// {"path":...,"backup":...|null}
void write_json(JsonOut& out, const WrittenFile& file);

// What a transaction keeps of one path before it writes anything.
struct FileSnapshot {
  std::filesystem::path path;           // after resolve_config_target
  std::optional<std::string> previous;  // absent: nothing existed there
};

// What a read saw: the file (after links) and, when it existed, its
// identity, size, modification time and text.
struct FileStamp {
  std::filesystem::path target;
  bool present = false;
  FileInfo info;
  std::string text;  // "" when absent
};

// Where a new text goes as it is made, piece by piece.
class TextSink {
 public:
  virtual void append(std::string_view piece) = 0;

 protected:
  ~TextSink() = default;
};

// Makes a new text into the sink, the same bytes each time it is called: a
// text too large to hold (the Codex catalog of a gateway of a hundred
// thousand models) is written to its temporary file as it is made.
using TextMaker = std::function<void(TextSink& out)>;

struct TransactionEntry {
  std::filesystem::path path;  // as configured, before resolution
  std::string contents;        // unless `make` is set
  // The read the contents were made from: the entry is written only while
  // the file still is what that read saw.
  std::optional<FileStamp> based_on = std::nullopt;
  // `content_hash`es of texts this product wrote at the path: such an old
  // text is not kept in the backup.
  std::vector<std::string> ours = {};
  // When set, the new text is made by it, into its temporary file (once the
  // checks against what the step read have passed), in place of `contents`.
  TextMaker make = nullptr;
};

// The SHA-256 of a text, in lowercase hexadecimal.
std::string content_hash(std::string_view text);

// For tests only: called just before each change the writer makes on disk
// (a rename over a file, a removal), with the path it changes. Null stops it.
using WriteObserver = void (*)(const std::filesystem::path& changed);
void set_write_observer(WriteObserver observer);

// How often a step is run when files keep changing under it.
inline constexpr int kStaleAttempts = 4;

// Runs `step` (a function returning a Result) again while it fails stale.
template <class Step>
auto retry_stale(Step&& step) {
  for (int attempt = 1;; ++attempt) {
    auto result = step();
    if (result.ok() || !result.stale() || attempt == kStaleAttempts) return result;
  }
}

inline constexpr std::string_view kMissingParentDirectory = "Missing parent directory";
// The tools' files live in the user's profile folder; without one there is
// nothing to read or write.
inline constexpr std::string_view kHomeNotFound = "홈 디렉터리를 찾을 수 없습니다";
inline constexpr std::string_view kSameFileInTransaction = "Catalog transaction paths must not refer to the same file";
inline constexpr std::string_view kJournalSuffix = ".tessary-journal";

// A path's text with anything that is not valid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The backup beside a file: "settings.json" -> "settings.json.tessary.bak",
// "config" -> "config.cfg.tessary.bak".
std::filesystem::path backup_path_for(const std::filesystem::path& target);

// The path to read and write in place of the configured one: a link's
// canonical regular target, else the path itself.
Result<std::filesystem::path> resolve_config_target(const std::filesystem::path& path,
                                                    FileSystem& fs = system_file_system());

// Whether the path itself exists (a dangling link does). Only "not found"
// answers false.
Result<bool> config_path_exists(const std::filesystem::path& path, FileSystem& fs = system_file_system());

// The file's UTF-8 text; a missing file reads as "".
Result<std::string> read_config_text(const std::filesystem::path& path, FileSystem& fs = system_file_system());

// The file's UTF-8 text, or nothing when the path does not exist (a record
// that was never written, as against one that is empty).
Result<std::optional<std::string>> read_existing_config_text(const std::filesystem::path& path,
                                                             FileSystem& fs = system_file_system());

// Like read_config_text, with what the read saw. A text whose length is not
// the size the file had (a save in progress) is read again.
Result<FileStamp> read_config_stamp(const std::filesystem::path& path, FileSystem& fs = system_file_system());

// Like read_config_stamp, or nothing when the path does not exist.
Result<std::optional<FileStamp>> read_existing_config_stamp(const std::filesystem::path& path,
                                                            FileSystem& fs = system_file_system());

// Whether the file still is what the read saw; a stale error when not.
Result<void> check_unchanged(const FileStamp& stamp, FileSystem& fs = system_file_system());

Result<WrittenFile> write_with_backup(const std::filesystem::path& path, const std::string& contents,
                                      FileSystem& fs = system_file_system());
// Written only while the file is what `based_on` saw; a stale error otherwise.
Result<WrittenFile> write_with_backup(const std::filesystem::path& path, const std::string& contents,
                                      const FileStamp& based_on, FileSystem& fs = system_file_system());

// The journal of transactions whose last file is `path`.
std::filesystem::path journal_path_for(const std::filesystem::path& path);

// Replaces one file with `bytes` (no backup). The file ends up owner-only,
// never with more permissions than it had.
Result<void> atomic_write(const std::filesystem::path& path, const std::string& bytes,
                          FileSystem& fs = system_file_system());
// Renamed over the file only while it is what `expect` saw; a stale error
// otherwise.
Result<void> atomic_write(const std::filesystem::path& path, const std::string& bytes, const FileStamp& expect,
                          FileSystem& fs = system_file_system());

// The WrittenFile of each entry, in the entries' order.
Result<std::vector<WrittenFile>> write_files_transaction(const std::vector<TransactionEntry>& entries,
                                                         FileSystem& fs = system_file_system());

// Creates the folder and its missing ancestors, each given the profile's
// owner where give_new_file_owner says so; the error is the system's, its
// kind the FileProblem.
Result<void> create_folders(const std::filesystem::path& dir, FileSystem& fs = system_file_system());

// A file or folder this process made at `made` goes to the profile's owner
// when that is another user and the folder it was made in is that user's (a
// run as root on the user's files: their folders, the runtime folder);
// otherwise, or where the process may not give it, it stays as it is.
void give_new_file_owner(const std::filesystem::path& made, NativeHandle file, FileSystem& fs = system_file_system());

}  // namespace tessary
