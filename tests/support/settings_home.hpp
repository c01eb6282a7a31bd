// A profile and config home of their own for each test of the app's
// settings file, read back through load_settings as the page reads it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/call.hpp"
#include "support/temp_dir.hpp"

namespace tessary::testing {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  std::filesystem::path file() const { return home_ / "config/tessary-tool/settings.json"; }
  std::string answer() {
    auto a = call_command("load_settings");
    return (a.resolved ? "" : "rejected ") + a.payload;
  }
  TempDir home_;
};

}  // namespace tessary::testing
