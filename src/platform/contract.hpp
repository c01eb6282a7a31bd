// The platform contract: what a backend owes the rest of the system.
//
// Everything this system asks of the operating system goes through the
// headers of src/platform/. Nothing above this folder includes a system
// header, names an error number, reads the environment or calls the system
// on its own; what it needs is declared here, in this folder's terms.
//
// A backend is one folder, src/platform/<os>/ (CMake's TESSARY_PLATFORM, by
// default the lower-cased system name: linux/ now; windows/ would sit
// beside it). Its CMakeLists.txt makes `tessary_platform` from the folder's
// sources with `tessary_library` and links the system libraries the
// backend needs; nothing outside the folder names them. The backend defines
// every function declared in the headers listed below and implements their
// three interfaces, `FileSystem`, `CredentialStore` and `UserEnvironment`.
// tests/platform holds one suite that every backend passes (the tests' own
// stand-ins for an interface too); a new backend is done when it passes.
//
// Rules for every function, unless its entry below says otherwise:
//
// - Types. Only standard C++ types and this folder's own cross an interface:
//   an open file or process is a `NativeHandle` (an integer wide enough for
//   a descriptor or a HANDLE, owned by a `UniqueHandle`), a path is a
//   std::filesystem::path, text is UTF-8. No POSIX or Win32 type, constant
//   or header appears in a header of this folder.
// - Threads. Any function, and any method of the machine's own objects
//   (`system_file_system()` and the others), may be called from any thread,
//   and from several at once. A backend keeps what it shares (a display
//   connection, the random source, a library's global state) safe for that.
//   Nothing needs a main loop, a window or a particular thread. An object a
//   caller owns (a `ChildProcess`, a `UniqueHandle`, an open key) is used by
//   one thread at a time.
// - Waiting. A call returns within a short bound of its own; the only
//   waits are those an entry names (a child's end, the credential store's
//   answers and prompts, each bounded by its caller).
// - Failure is a value, never an exception (allocation failure aside), in
//   one of three forms:
//   * `int` codes (the `FileSystem` and `close_native_handle`): 0, the
//     system's own code, or one of the backend-independent codes of
//     file_system.hpp (`kNotRegularFile`, `kWriteZero`, `kLockBusy`).
//     Callers never compare a number: they ask `is_not_found`,
//     `is_already_exists`, `file_problem` and word it with `file_error_text`.
//   * `Result<T>`: the system's own text, for people; no caller reads it.
//   * `bool` and `std::optional`: "could not", where the caller can only go
//     on without it.
// - Nothing is left behind: a temporary file, a child process and its group,
//   a lock and a handle end with the object that owns them.
//
// The headers and what each function owes (details beside each declaration):
//
// platform/unique_handle.hpp
//   close_native_handle   closes an open file or process handle; 0 or the
//                         system's code. Never called twice for one handle.
//
// platform/environment.hpp
//   environment_variable  the process's variable as UTF-8, nothing when unset
//                         (set and empty is an empty text).
//   user_profile_dir      the home folder, always absolute: HOME when set and
//                         not empty (a relative one from the current folder),
//                         else the account's; nothing when neither is known.
//
// platform/app_data.hpp
//   user_app_data_dir     the folder of the system's per-user settings; a
//                         relative configuration variable is ignored.
//   user_runtime_dir      the per-login folder on a local disk; nothing when
//                         the system has none or it is not absolute.
//   user_config_home      where the coding tools keep their folders, as they
//                         find it (a relative variable made absolute).
//
// platform/executables.hpp
//   split_search_path     the folders of a PATH value in order; an empty or
//                         relative entry is left out, so nothing is ever
//                         started from the current folder.
//   executable_names      the file names a program is looked for under.
//   is_executable_file    a regular file (after links) this user may run.
//   batch_file_command    how to run a batch file, or nothing where a batch
//                         file runs as it is.
//
// platform/file_system.hpp, the `FileSystem` interface (one seam: the
// configuration writer, the settings lock and the journal make every call
// through it, so a test can fail any of them)
//   every method          0 or a code as above; after a failure an out
//                         parameter holds nothing to use (a handle is
//                         kNoHandle). Paths are used as given, never
//                         searched or made absolute.
//   lstat, stat, fstat    `FileInfo`: the type, the identity (volume and
//                         index: equal for two names of one file), the
//                         permission bits, the size, the change time in ns,
//                         the owner. lstat does not follow a final link.
//   realpath              the absolute path with every link resolved.
//   make_directory        one folder, exactly owner-only whatever the
//                         process's default permissions; "already exists"
//                         for anything at the path.
//   list_directory        the names, without "." and "..", in no order.
//   read_regular          the whole content; `kNotRegularFile` for a FIFO,
//                         socket, device or folder, never blocking on one.
//   create_exclusive      a new file with exactly the given permission bits
//                         (whatever the umask), open for writing; "already
//                         exists" for anything at the path, a link included.
//   write                 some of the bytes; the caller loops. An
//                         interrupted call is made again by the backend.
//   sync                  the file's data on the disk when it returns.
//   open_existing         an existing file or folder for reading, without
//                         blocking; a link at the path is refused
//                         (`FileProblem::is_link`).
//   try_lock              the exclusive lock of an open file or folder,
//                         without waiting: `kLockBusy` while any other open
//                         handle, in this process or another, holds it;
//                         the lock ends when the handle is closed.
//                         A file system that takes no locks says
//                         `FileProblem::no_locks`.
//   open_lock_file        a file that exists only to be locked: opened for
//                         reading and writing, created owner-only when
//                         missing; a link is refused.
//   set_owner             another owner for an open file or folder.
//   rename                replaces the target in one step (a reader sees
//                         the old file or the new one, never neither).
//   remove                one file or link, not a folder.
//   random                a value for temporary names; unpredictable
//                         across processes.
//   system_file_system    the machine's own, one object for the process.
//   file_error_text       "No such file or directory (os error 2)": the
//                         system's text and code, the fixed texts of the
//                         backend-independent codes.
//   is_not_found, is_already_exists, not_a_directory_code, file_problem
//                         the codes callers tell apart, and the one code
//                         the writer makes itself (a file where a folder of
//                         the path belongs).
//
// platform/temp_file.hpp
//   create_unnamed_temp_file  a new empty file that no name reaches, open
//                         for reading and writing, gone once closed.
//   read_from_start       at most `max_bytes` from offset 0, whatever the
//                         handle's position; the system's text on failure.
//
// platform/process_runner.hpp
//   start_process         starts the program at that path (no search, no
//                         shell) with only the three standard streams, in a
//                         process group of its own, with the default
//                         signal handling; a program that cannot start is
//                         an error with the system's text.
//   ChildProcess::wait_for  waits at most `limit`: finished (the exit code,
//                         128 + the signal's number for a signal), running,
//                         or failed.
//   ChildProcess::kill_and_reap  ends the child's whole group and waits for
//                         the child; the object's end does the same, so a
//                         child never outlives its owner or stays a zombie.
//
// platform/process_list.hpp
//   snapshot_processes    every live process (no zombie, none half read),
//                         each with a start time that is the same in every
//                         snapshot; empty when the list cannot be read.
//   current_process_id    this process's id, as the list gives it.
//
// platform/process_stop.hpp
//   request_window_close  posts a close request to each top-level window of
//                         the process on this machine's display; false for
//                         a process without one or without a display.
//   request_end, force_stop  the polite and the forced end of exactly the
//                         process that started at `started_at`: a reused id
//                         is never hit, and false says nothing was sent.
//
// platform/network.hpp
//   connection_error      what the socket's error code of a failed
//                         connection (as libcurl hands it on) says.
//
// platform/credential_store.hpp, the `CredentialStore` interface
//   read, save, remove, unlock  one secret per (service, user); never a
//                         plaintext fallback. Each answers within
//                         `CredentialStoreWaits`; only read, remove and
//                         unlock may show the store's unlock prompt, never
//                         save (a locked store fails).
//   system_credential_store, make_system_credential_store  the machine's
//                         store, with the default or the given bounds.
//
// platform/user_environment.hpp, the `UserEnvironment` interface
//   exists, open, broadcast_change  the user's persistent variables, with
//                         the registry's codes; a platform that keeps no
//                         such store answers exists() false and an empty key.
//   system_user_environment  the machine's.
#pragma once

#include "platform/app_data.hpp"
#include "platform/credential_store.hpp"
#include "platform/environment.hpp"
#include "platform/executables.hpp"
#include "platform/file_system.hpp"
#include "platform/network.hpp"
#include "platform/process_list.hpp"
#include "platform/process_runner.hpp"
#include "platform/process_stop.hpp"
#include "platform/temp_file.hpp"
#include "platform/unique_handle.hpp"
#include "platform/user_environment.hpp"
