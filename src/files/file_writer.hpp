// The one road by which the tools' configuration files and our records beside
// them are read and written: links followed to their regular target, an
// unchanged file left alone, the old content kept in a backup beside it, the
// new content written to a temporary file in the same folder, flushed and
// renamed over the target. Files that must change together are written as
// one transaction that is put back in reverse order when a write fails.
//
// Error texts are Korean (three English ones: "Missing parent directory",
// "...; rollback incomplete: ..." and the duplicate-path refusal); callers
// pass them on as their step's error text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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

struct TransactionEntry {
  std::filesystem::path path;  // as configured, before resolution
  std::string contents;
};

inline constexpr std::string_view kMissingParentDirectory = "Missing parent directory";
// The tools' files live in the user's profile folder; without one there is
// nothing to read or write.
inline constexpr std::string_view kHomeNotFound = "홈 디렉터리를 찾을 수 없습니다";
inline constexpr std::string_view kSameFileInTransaction =
    "Catalog transaction paths must not refer to the same file";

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
Result<bool> config_path_exists(const std::filesystem::path& path,
                                FileSystem& fs = system_file_system());

// The file's UTF-8 text; a missing file reads as "".
Result<std::string> read_config_text(const std::filesystem::path& path,
                                     FileSystem& fs = system_file_system());

Result<WrittenFile> write_with_backup(const std::filesystem::path& path, const std::string& contents,
                                      FileSystem& fs = system_file_system());

// Replaces one file with `bytes` (no backup). The file ends up owner-only,
// never with more permissions than it had.
Result<void> atomic_write(const std::filesystem::path& path, const std::string& bytes,
                          FileSystem& fs = system_file_system());

// The WrittenFile of each entry, in the entries' order.
Result<std::vector<WrittenFile>> write_files_transaction(const std::vector<TransactionEntry>& entries,
                                                         FileSystem& fs = system_file_system());

// Creates the folder and its missing ancestors; the error is the system's.
Result<void> create_folders(const std::filesystem::path& dir, FileSystem& fs = system_file_system());

}  // namespace tessary
