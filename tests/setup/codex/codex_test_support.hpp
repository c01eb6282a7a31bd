// A temporary profile folder for the Codex step: HOME points at it and PATH
// at a folder of fake programs, CODEX_HOME unset, for the life of one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace tessary::testing {

// Every file under the folder with its bytes (links by their target), so a
// test sees any file written, left behind or changed.
inline std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), dir).string();
    if (it->is_symlink())
      files[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      files[rel] = file_content(it->path()).value_or("?");
  }
  return files;
}

class CodexHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("HOME", home_.path().c_str(), 1);
    setenv("PATH", bin().c_str(), 1);
    unsetenv("CODEX_HOME");
  }
  void TearDown() override {
    unsetenv("CODEX_HOME");
    setenv("HOME", old_home_.c_str(), 1);
    setenv("PATH", old_path_.c_str(), 1);
  }

  std::filesystem::path bin() const { return home_.path() / "fakebin"; }
  std::filesystem::path codex_dir() const { return home_.path() / ".codex"; }
  std::filesystem::path config() const { return codex_dir() / "config.toml"; }
  std::filesystem::path catalog() const { return codex_dir() / "model-catalogs/tessary-models.json"; }
  std::filesystem::path record() const { return codex_dir() / "model-catalogs/tessary-models-state.json"; }
  std::string config_text() const { return file_content(config()).value_or("<none>"); }

  TempDir home_;
  std::string old_home_, old_path_;
};

}  // namespace tessary::testing
