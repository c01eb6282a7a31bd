// Running stand-ins for the tools: copies (never links, since the
// executable's path is read through its links) of /bin/sleep under names and
// folders the process inspection recognises.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/process_runner.hpp"
#include "processes/running_process.hpp"
#include "support/registered_tools.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary::testing {

// A copy of the program at `path` (folders made), executable by everyone.
inline void copy_program(const std::filesystem::path& from, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
}

// A started child, ended with its group when the fixture goes.
struct FakeProcess {
  std::unique_ptr<ChildProcess> child;
  uint32_t pid() const { return child->pid(); }
};

inline FakeProcess start_fake(const std::string& program, std::vector<std::string> args = {"300"}) {
  auto child = start_process({program, std::move(args), StdioTarget::null(), StdioTarget::null(), StdioTarget::null()});
  if (!child) {
    ADD_FAILURE() << program << ": " << child.error();
    return {};
  }
  return {std::make_unique<ChildProcess>(std::move(child).value())};
}

// A sleeping copy of /bin/sleep at `path`.
inline FakeProcess start_sleeping_copy(const std::filesystem::path& path) {
  copy_program("/bin/sleep", path);
  return start_fake(path.string());
}

inline const RunningProcess* find_pid(const std::vector<RunningProcess>& list, uint32_t pid) {
  for (const auto& p : list)
    if (p.pid == pid) return &p;
  return nullptr;
}

// Polls until the condition holds, for at most `limit`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tessary::testing
