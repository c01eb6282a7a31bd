// Tests that run processes named like the tools (fakes or the real CLIs)
// would see each other's, also across test runs in other checkouts on this
// machine: each such test program includes this header once, which makes it
// hold one machine-wide lock while its tests run.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace tessary::testing {

class ToolProcessLock : public ::testing::Environment {
 public:
  void SetUp() override {
    // A death test's child runs the program again while its parent holds
    // the lock: it is part of the parent's run.
    if (std::getenv(kHeld)) return;
    fd_ = ::open("/tmp/tessary-tool-processes.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) FAIL() << "cannot take the tool-process lock";
    ::setenv(kHeld, "1", 1);
  }
  void TearDown() override {
    if (fd_ >= 0) {
      ::unsetenv(kHeld);
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  static constexpr const char* kHeld = "TESSARY_TOOL_PROCESS_LOCK_HELD";
  int fd_ = -1;
};

inline ::testing::Environment* const kToolProcessLock = ::testing::AddGlobalTestEnvironment(new ToolProcessLock);

}  // namespace tessary::testing
