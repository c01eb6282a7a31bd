// A profile and config home of their own for each test of the app's
// settings file, read back as the load_settings command answers the page.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "settings/app_settings.hpp"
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
    auto loaded = load_app_settings();
    return loaded ? app_settings_json(*loaded) : "rejected " + loaded.error();
  }
  TempDir home_;
};

}  // namespace tessary::testing
