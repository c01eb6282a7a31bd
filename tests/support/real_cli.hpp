// The pinned real CLIs (tests/package.json). A test program that includes
// this runs in a network namespace of its own with only loopback up, so no
// tool it starts can reach anything but this machine, and holds the
// machine-wide tool-process lock while it runs.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/paths.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary::testing {

// The folder holding the CLIs' launchers.
inline std::filesystem::path real_cli_bin() { return source_dir() / "tests/node_modules/.bin"; }

// PATH for a run of the CLIs: their folder first, then the system's (node for
// the launcher scripts).
inline std::string real_cli_path() { return real_cli_bin().string() + ":/usr/local/bin:/usr/bin:/bin"; }

class LoopbackOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "a network namespace needs root";
    ASSERT_EQ(std::system("ip link set lo up"), 0);
  }
};

// Registered once per test program, however many files include this.
inline ::testing::Environment* const kLoopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

struct CliRun {
  int status = -1;  // as std::system gives it
  std::string out, err;
};

// Runs a shell command line of the CLIs in `project`, a folder that must not
// be HOME: there a tool's user folder (~/.claude, ~/.codex) is also the
// project's own, which hides whether the tool read the file we meant. No
// input; the output comes back.
inline CliRun run_cli(const std::filesystem::path& project, const std::string& command_line) {
  std::string cmd = "cd '" + project.string() + "' && " + command_line + " </dev/null >.cli-out 2>.cli-err";
  CliRun run;
  run.status = std::system(cmd.c_str());
  run.out = file_content(project / ".cli-out").value_or("");
  run.err = file_content(project / ".cli-err").value_or("");
  return run;
}

}  // namespace tessary::testing
