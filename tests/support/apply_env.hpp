// A user of the apply and restore tests: HOME, the settings folder and PATH
// in a temporary folder, no variable that moves a tool's files and no proxy.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessary::testing {

class ApplyUser {
 public:
  ApplyUser() {
    for (const char* name : kKept)
      if (const char* v = std::getenv(name)) kept_.emplace_back(name, v);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("PATH", (dir_ / "bin").c_str(), 1);
    for (const char* name :
         {"OPENCODE_CONFIG_DIR", "OPENCODE_CONFIG", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "http_proxy", "https_proxy",
          "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    std::filesystem::create_directories(dir_ / "bin");
  }
  ApplyUser(const ApplyUser&) = delete;
  ApplyUser& operator=(const ApplyUser&) = delete;
  ~ApplyUser() {
    for (const char* name : kKept) unsetenv(name);
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path opencode_file() const { return dir_ / "config/opencode/opencode.json"; }
  std::filesystem::path settings_file() const { return dir_ / "config/tessary-tool/settings.json"; }
  std::filesystem::path codex_config() const { return dir_ / "home/.codex/config.toml"; }
  std::filesystem::path claude_settings() const { return dir_ / "home/.claude/settings.json"; }
  // A `claude` on PATH that answers --version with `version`.
  void fake_claude(const std::string& version) const { write_script(dir_ / "bin/claude", "echo '" + version + "'"); }

 private:
  static constexpr const char* kKept[] = {"HOME", "XDG_CONFIG_HOME", "PATH"};
  std::vector<std::pair<std::string, std::string>> kept_;
  TempDir dir_;
};

}  // namespace tessary::testing
