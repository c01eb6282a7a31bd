#include "settings/settings_lock.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "core/locale.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"
#include "files/file_writer.hpp"
#include "platform/app_data.hpp"

namespace tessary {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct LockState {
  std::timed_mutex mutex;
  std::atomic<bool> poisoned{false};
  std::atomic<int> holders{0};
  std::mutex free_mutex;
  std::condition_variable free;
};

LockState& state() {
  static LockState* s = new LockState;  // never destroyed: threads may outlive main
  return *s;
}

// The one text of every failure; the cause of one that is not the poisoning
// goes to standard error.
Error unavailable(SettingsLockFailure failure, std::string_view why = {}) {
  if (failure != SettingsLockFailure::poisoned) std::cerr << "settings lock failed: " << why << "\n";
  return kind_err(failure, std::string(kSettingsLockUnavailable));
}

constexpr BilingualText kProblemNote{
    "설정 잠금 파일 {}을(를) 사용할 수 없습니다({}). 이 파일을 고치거나 지울 때까지 입력값은 저장되지 않습니다.",
    "The settings lock file {} cannot be used ({}). The entered values are not saved until it is fixed or removed.",
};
constexpr BilingualText kNoLock{
    "설정 잠금 파일 {}을(를) 사용할 수 없고({}) 도구 폴더 {}도 잠글 수 없어({}) 아무것도 바꾸지 않았습니다.",
    "The settings lock file {} cannot be used ({}), and the tool's folder {} cannot be locked ({}). Nothing was "
    "changed.",
};

std::string cause_text(FileProblem problem, const std::string& system_text, bool english) {
  auto pick = [&](const char* ko, const char* en) { return std::string(english ? en : ko); };
  switch (problem) {
    case FileProblem::denied:
      return pick("권한이 없습니다", "permission denied");
    case FileProblem::is_folder:
      return pick("그 자리에 폴더가 있습니다", "a folder is in its place");
    case FileProblem::is_link:
      return pick("심볼릭 링크입니다", "it is a symbolic link");
    case FileProblem::not_a_folder:
      return pick("경로의 일부가 폴더가 아닌 파일입니다", "part of its path is a file, not a folder");
    case FileProblem::no_locks:
      return pick("파일 시스템이 잠금을 지원하지 않습니다", "the file system does not support locks");
    case FileProblem::read_only:
      return pick("읽기 전용 파일 시스템입니다", "the file system is read-only");
    case FileProblem::other:
      break;
  }
  return system_text;
}

SettingsLockProblem problem_of(const fs::path& file, Error error) {
  return {file, error.kind_of<FileProblem>().value_or(FileProblem::other), std::move(error.text)};
}

Error busy() { return kind_err(SettingsLockFailure::timed_out, "timed out"); }

// Opens the lock file (or the folder) and waits until `deadline` for its
// lock. An error is kind timed_out (other holders) or has the FileProblem.
Result<UniqueHandle> open_and_lock(const fs::path& target, bool folder, Clock::time_point deadline, FileSystem& fsys);

// Where the file system takes no locks: a stand-in in the runtime folder,
// named by the file's identity, so that every copy on this machine takes the
// same one. Copies on other machines share no lock with it, as they could
// share none on such a file system.
Result<UniqueHandle> stand_in_lock(NativeHandle locked, const Error& why, Clock::time_point deadline,
                                   FileSystem& fsys) {
  auto runtime = user_runtime_dir();
  FileInfo id;
  if (!runtime || fsys.fstat(locked, id)) return Error(why);
  fs::path folder = *runtime / "tessary-tool";
  if (auto made = create_folders(folder, fsys); !made) return Error(why);
  return open_and_lock(folder / (std::to_string(id.volume) + "-" + std::to_string(id.file_index) + ".lock"), false,
                       deadline, fsys);
}

Result<UniqueHandle> open_and_lock(const fs::path& target, bool folder, Clock::time_point deadline, FileSystem& fsys) {
  NativeHandle raw = kNoHandle;
  int code = 0;
  if (folder) {
    fs::path real;  // a folder may be a link (dotfiles)
    code = fsys.realpath(target, real);
    if (code == 0) code = fsys.open_existing(real, raw);
  } else {
    code = fsys.open_lock_file(target, raw);
  }
  if (code) return kind_err(file_problem(code), file_error_text(code));
  UniqueHandle handle(raw);
  // A lock file a run as root made is the user's, so that the user's own
  // runs can open it.
  if (!folder) give_new_file_owner(target, handle.get(), fsys);
  // flock belongs to the open file description: two handles of one process
  // exclude each other as two processes do. Polled, so the wait has an end.
  auto pause = std::chrono::milliseconds(1);
  while ((code = fsys.try_lock(handle.get())) != 0) {
    if (code != kLockBusy) {
      Error why = kind_err(file_problem(code), file_error_text(code));
      if (file_problem(code) == FileProblem::no_locks) return stand_in_lock(handle.get(), why, deadline, fsys);
      return why;
    }
    if (Clock::now() >= deadline) return busy();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return handle;
}

}  // namespace

std::string settings_lock_problem_note(const SettingsLockProblem& p, bool english) {
  return fill(kProblemNote.pick(english), {display_path(p.file), cause_text(p.problem, p.system_text, english)});
}

SettingsGuard::SettingsGuard(std::unique_lock<std::timed_mutex> lock)
    : lock_(std::move(lock)), uncaught_at_entry_(std::uncaught_exceptions()) {
  ++state().holders;
}

SettingsGuard::SettingsGuard(SettingsGuard&& other) noexcept
    : lock_(std::move(other.lock_)),
      file_(std::move(other.file_)),
      tool_(std::move(other.tool_)),
      problem_(std::move(other.problem_)),
      uncaught_at_entry_(other.uncaught_at_entry_) {}

SettingsGuard::~SettingsGuard() {
  if (!lock_.owns_lock()) return;
  LockState& s = state();
  if (std::uncaught_exceptions() > uncaught_at_entry_) s.poisoned = true;
  tool_.reset();
  file_.reset();
  lock_.unlock();
  {
    std::lock_guard g(s.free_mutex);
    --s.holders;
  }
  s.free.notify_all();
}

struct SettingsLockTaker {
  bool refuse_poisoned;
  std::chrono::milliseconds wait;
  FileSystem& fsys;

  Result<SettingsGuard> take(const fs::path* tool_folder, bool create, bool english) const {
    LockState& s = state();
    auto deadline = Clock::now() + wait;
    std::unique_lock lock(s.mutex, std::defer_lock);
    if (!lock.try_lock_until(deadline))
      return unavailable(SettingsLockFailure::timed_out, "another task of this process held it too long");
    if (refuse_poisoned && s.poisoned) return unavailable(SettingsLockFailure::poisoned);

    // Beside the settings file, so that every copy of the app finds the same
    // one. Without a settings folder no tool's files can be found either.
    UniqueHandle file;
    std::optional<SettingsLockProblem> problem;
    if (auto dir = user_app_data_dir()) {
      fs::path folder = *dir / "tessary-tool";
      fs::path lock_file = folder / "settings.lock";
      if (auto made = create_folders(folder, fsys); !made) {
        problem = problem_of(folder, std::move(made).take_error());
      } else if (auto held = open_and_lock(lock_file, false, deadline, fsys); held) {
        file = std::move(held).value();
      } else if (held.kind<SettingsLockFailure>() == SettingsLockFailure::timed_out) {
        return unavailable(SettingsLockFailure::timed_out, "other holders kept " + display_path(lock_file));
      } else {
        problem = problem_of(lock_file, std::move(held).take_error());
      }
    }
    if (problem && !tool_folder)
      return unavailable(SettingsLockFailure::no_lock_file, display_path(problem->file) + ": " + problem->system_text);

    UniqueHandle tool;
    std::optional<Error> tool_failure;
    if (tool_folder) {
      auto present = config_path_exists(*tool_folder, fsys);
      // Without the lock file the folder's lock is all there is: an apply
      // makes the folder it would make anyway.
      if (present && !*present && problem && create) {
        auto made = create_folders(*tool_folder, fsys);
        present = made ? Result<bool>(true) : Result<bool>(std::move(made).take_error());
      }
      if (!present) {
        tool_failure = std::move(present).take_error();
      } else if (*present) {
        auto held = open_and_lock(*tool_folder, true, deadline, fsys);
        if (held.kind<SettingsLockFailure>() == SettingsLockFailure::timed_out)
          return unavailable(SettingsLockFailure::timed_out, "other holders kept " + display_path(*tool_folder));
        if (held)
          tool = std::move(held).value();
        else
          tool_failure = std::move(held).take_error();
      }
      // A folder that does not exist holds nothing to put back.
    }
    // Whoever writes the tool's files holds one of the two locks.
    if (problem && tool_failure) {
      std::cerr << "settings lock failed: " << display_path(problem->file) << ": " << problem->system_text << "; "
                << display_path(*tool_folder) << ": " << tool_failure->text << "\n";
      return kind_err(SettingsLockFailure::no_lock,
                      fill(kNoLock.pick(english),
                           {display_path(problem->file), cause_text(problem->problem, problem->system_text, english),
                            display_path(*tool_folder),
                            cause_text(tool_failure->kind_of<FileProblem>().value_or(FileProblem::other),
                                       tool_failure->text, english)}));
    }
    if (problem)
      std::cerr << "settings lock failed: " << display_path(problem->file) << ": " << problem->system_text
                << "; going on under the lock of " << display_path(*tool_folder) << "\n";
    SettingsGuard guard(std::move(lock));
    guard.file_ = std::move(file);
    guard.tool_ = std::move(tool);
    guard.problem_ = std::move(problem);
    return guard;
  }
};

Result<SettingsGuard> lock_settings(std::chrono::milliseconds wait) {
  return SettingsLockTaker{true, wait, system_file_system()}.take(nullptr, false, true);
}

Result<SettingsGuard> lock_settings_for_save(std::chrono::milliseconds wait) {
  return SettingsLockTaker{false, wait, system_file_system()}.take(nullptr, false, true);
}

Result<SettingsGuard> lock_settings_for_tool(const fs::path& tool_folder, bool create, bool english, FileSystem& fsys,
                                             std::chrono::milliseconds wait) {
  return SettingsLockTaker{true, wait, fsys}.take(&tool_folder, create, english);
}

bool settings_lock_held() { return state().holders.load() > 0; }

void wait_for_settings_lock_free() {
  LockState& s = state();
  std::unique_lock g(s.free_mutex);
  s.free.wait(g, [&] { return s.holders.load() == 0; });
}

}  // namespace tessary
