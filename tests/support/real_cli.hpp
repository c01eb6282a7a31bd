// The pinned real CLIs (tests/package.json). A test program that includes
// this runs in a network namespace of its own with only loopback up, so no
// tool it starts can reach anything but this machine.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/paths.hpp"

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
inline ::testing::Environment* const kLoopbackOnly =
    ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

}  // namespace tessary::testing
