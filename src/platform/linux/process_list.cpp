#include "platform/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/text.hpp"
#include "platform/linux/proc_reader.hpp"

namespace tessary {

namespace linux_backend {

namespace {

// The whole of a small /proc file, or nothing.
std::optional<std::string> read_small_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string proc_path(uint32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

}  // namespace

std::optional<ProcStat> read_proc_stat(uint32_t pid) {
  auto text = read_small_file(proc_path(pid, "stat"));
  if (!text) return std::nullopt;
  // The name sits between the first "(" and the last ")": it may hold both.
  auto open = text->find('(');
  auto close = text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat stat;
  stat.comm = text->substr(open + 1, close - open - 1);
  // Fields after the name, from field 3 (state); the start time is field 22.
  std::string_view rest = std::string_view(*text).substr(close + 1);
  int field = 2;
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    size_t end = rest.find(' ');
    std::string_view value = rest.substr(0, end);
    ++field;
    if (field == 3 && !value.empty()) stat.state = value.front();
    if (field == 22) {
      auto ticks = parse_decimal(value);
      if (!ticks) return std::nullopt;
      stat.start_ticks = *ticks;
      return stat;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<uint64_t> boot_time() {
  auto text = read_small_file("/proc/stat");
  if (!text) return std::nullopt;
  auto at = text->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  auto start = at + 7;
  auto end = text->find('\n', start);
  return parse_decimal(std::string_view(*text).substr(start, end == std::string::npos ? end : end - start));
}

uint64_t started_at(uint64_t boot, uint64_t start_ticks) {
  static const uint64_t ticks_per_second = [] {
    long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? static_cast<uint64_t>(hz) : 100u;
  }();
  return boot + start_ticks / ticks_per_second;
}

std::optional<uint64_t> live_process_started_at(uint32_t pid) {
  auto boot = boot_time();
  auto stat = read_proc_stat(pid);
  if (!boot || !stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return started_at(*boot, stat->start_ticks);
}

namespace {

std::optional<std::string> read_link(const std::string& path) {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> split_cmdline(const std::string& raw) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The effective user id of the Uid: line.
std::optional<std::string> read_owner(uint32_t pid) {
  auto status = read_small_file(proc_path(pid, "status"));
  if (!status) return std::nullopt;
  auto at = status->find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  std::string_view line = std::string_view(*status).substr(at + 5);
  line = line.substr(0, line.find('\n'));
  // Real, effective, saved, file-system.
  int index = 0;
  while (!line.empty()) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    size_t end = line.find_first_of(" \t");
    std::string_view value = line.substr(0, end);
    if (index == 1) {
      if (!parse_decimal(value)) return std::nullopt;
      return std::string(value);
    }
    ++index;
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return std::nullopt;
}

bool is_script_runtime(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == "node" || name == "bun";
}

// npm starts scripts through links in node_modules/.bin, relative to the
// working folder: the real path is what names the package.
void resolve_script_argument(uint32_t pid, std::string& script) {
  if (script.empty() || script.front() == '-') return;
  std::string full = script.front() == '/' ? script : proc_path(pid, "cwd") + "/" + script;
  char resolved[PATH_MAX];
  if (::realpath(full.c_str(), resolved)) script = resolved;
}

constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

}  // namespace linux_backend

using namespace linux_backend;

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

std::vector<ProcessEntry> snapshot_processes() {
  std::vector<ProcessEntry> list;
  auto boot = boot_time();
  DIR* dir = ::opendir("/proc");
  if (!dir || !boot) {
    if (dir) ::closedir(dir);
    return list;
  }
  while (dirent* entry = ::readdir(dir)) {
    auto pid_value = parse_decimal(entry->d_name);
    if (!pid_value || *pid_value == 0 || *pid_value > UINT32_MAX) continue;
    auto pid = static_cast<uint32_t>(*pid_value);
    auto stat = read_proc_stat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X') continue;

    ProcessEntry p;
    p.pid = pid;
    p.image_name = stat->comm;
    p.started_at = started_at(*boot, stat->start_ticks);
    p.executable = read_link(proc_path(pid, "exe"));
    // No program at all: a process that is exiting (its memory is gone
    // before it turns zombie) or a kernel thread. Neither is listed; another
    // user's process whose link may not be read (EACCES) still is.
    if (!p.executable && errno == ENOENT) continue;
    if (p.executable && p.executable->size() > kDeletedSuffix.size() && p.executable->ends_with(kDeletedSuffix))
      p.executable->resize(p.executable->size() - kDeletedSuffix.size());
    if (auto raw = read_small_file(proc_path(pid, "cmdline"))) p.args = split_cmdline(*raw);
    if (p.executable && p.args.size() >= 2 && is_script_runtime(*p.executable)) resolve_script_argument(pid, p.args[1]);
    p.owner = read_owner(pid);

    // Read again: a process that ended (or whose id was taken by another)
    // meanwhile is not listed with half its facts.
    auto again = read_proc_stat(pid);
    if (!again || again->state == 'Z' || again->state == 'X' || again->start_ticks != stat->start_ticks) continue;
    list.push_back(std::move(p));
  }
  ::closedir(dir);
  return list;
}

}  // namespace tessary
