// A user of our own for MCP tests: HOME, the settings folder and PATH in a
// temporary folder, CODEX_HOME and CLAUDE_CONFIG_DIR unset, and fake clients that log their
// arguments one run a line, each argument in brackets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace tessary::testing {

class McpUser : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("CODEX_HOME");
    ::unsetenv("CLAUDE_CONFIG_DIR");
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVars); ++i) {
      if (saved_[i]) {
        ::setenv(kVars[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVars[i]);
      }
    }
  }

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path bin() const { return dir_ / "bin"; }
  std::filesystem::path log() const { return dir_ / "runs.log"; }
  std::filesystem::path claude_json() const { return home() / ".claude.json"; }
  std::filesystem::path codex_toml() const { return home() / ".codex/config.toml"; }
  std::filesystem::path settings() const { return dir_ / "config/tessary-tool/settings.json"; }

  // A fake client: logs its arguments, then runs `body` (which sees them as "$@").
  void fake_client(const std::string& name, const std::string& body = "exit 0") {
    write_script(bin() / name, "for a in \"$@\"; do printf '[%s]' \"$a\" >> '" + log().string() + "'; done\necho >> '" +
                                   log().string() + "'\n" + body);
  }
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    auto text = file_content(log());
    if (!text) return out;
    size_t start = 0;
    for (size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text->substr(start, nl - start));
    return out;
  }

  TempDir dir_;

 private:
  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "PATH", "CODEX_HOME", "CLAUDE_CONFIG_DIR"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace tessary::testing
