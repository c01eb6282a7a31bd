// The environment as the backend gives it: variables, the profile and the
// folders the system and the tools keep, executables, the connection codes
// and unnamed temporary files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/contract.hpp"
#include "support/memory_environment.hpp"
#include "support/temp_dir.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Sets (or, given nothing, unsets) a variable for one scope.
class Variable {
 public:
  Variable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~Variable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

fs::path account_home() { return ::getpwuid(::getuid())->pw_dir; }

TEST(Environment, VariablesAsSet) {
  {
    Variable v("TESSARY_CONTRACT_VARIABLE", "값 value");
    EXPECT_EQ(environment_variable("TESSARY_CONTRACT_VARIABLE"), "값 value");
  }
  {
    Variable v("TESSARY_CONTRACT_VARIABLE", "");
    EXPECT_EQ(environment_variable("TESSARY_CONTRACT_VARIABLE"), "");
  }
  Variable v("TESSARY_CONTRACT_VARIABLE", std::nullopt);
  EXPECT_EQ(environment_variable("TESSARY_CONTRACT_VARIABLE"), std::nullopt);
}

TEST(Environment, TheProfileIsAbsolute) {
  const fs::path cwd = fs::current_path();
  const struct {
    std::optional<std::string> home;
    fs::path profile;
  } kCases[] = {
      {"/home/someone", "/home/someone"},
      {"relative/home", cwd / "relative/home"},
      {"", account_home()},
      {std::nullopt, account_home()},
  };
  for (const auto& c : kCases) {
    Variable home("HOME", c.home);
    EXPECT_EQ(user_profile_dir(), c.profile) << c.home.value_or("(unset)");
  }
}

TEST(Environment, FoldersOfTheSystemAndOfTheTools) {
  const fs::path cwd = fs::current_path();
  Variable home("HOME", "/home/someone");
  const struct {
    std::optional<std::string> xdg;
    fs::path app_data, tools;
  } kCases[] = {
      {"/config", "/config", "/config"},
      {"relative", "/home/someone/.config", cwd / "relative"},  // only the tools follow a relative one
      {"", "/home/someone/.config", "/profile/.config"},
      {std::nullopt, "/home/someone/.config", "/profile/.config"},
  };
  for (const auto& c : kCases) {
    Variable xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(user_app_data_dir(), c.app_data) << c.xdg.value_or("(unset)");
    EXPECT_EQ(user_config_home("/profile"), c.tools) << c.xdg.value_or("(unset)");
  }
  const struct {
    std::optional<std::string> runtime;
    std::optional<fs::path> dir;
  } kRuntime[] = {
      {"/run/user/1000", "/run/user/1000"}, {"run", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : kRuntime) {
    Variable runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(user_runtime_dir(), c.dir) << c.runtime.value_or("(unset)");
  }
}

TEST(Executables, TheSearchPathNeverNamesTheCurrentFolder) {
  using P = std::vector<fs::path>;
  EXPECT_EQ(split_search_path("/usr/bin:/bin"), (P{"/usr/bin", "/bin"}));
  EXPECT_EQ(split_search_path("/a::/b:"), (P{"/a", "/b"}));
  EXPECT_EQ(split_search_path(":.:bin:./x:/c:/c"), (P{"/c", "/c"}));
  EXPECT_EQ(split_search_path(""), P{});
  EXPECT_EQ(executable_names("codex"), std::vector<std::string>{"codex"});
  EXPECT_EQ(batch_file_command("/x/run.cmd", {"a"}), std::nullopt);
}

TEST(Executables, OnlyARegularFileTheUserMayRun) {
  testing::TempDir dir;
  testing::write_script(dir / "tool", "exit 0");
  testing::write_file(dir / "text", "");
  ::chmod((dir / "text").c_str(), 0644);
  fs::create_directory(dir / "folder");
  fs::create_symlink("tool", dir / "link");
  fs::create_symlink("missing", dir / "dangling");
  EXPECT_TRUE(is_executable_file(dir / "tool"));
  EXPECT_TRUE(is_executable_file(dir / "link"));
  for (const char* name : {"text", "folder", "dangling", "missing"})
    EXPECT_FALSE(is_executable_file(dir / name)) << name;
}

TEST(Network, ConnectionCodesInThePlatformsTerms) {
  // A loopback port that nothing listens on, and the code connecting to it gives.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(listener);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int refused = errno;
  ::close(client);
  EXPECT_EQ(connection_error(refused), ConnectionError::refused);
  EXPECT_EQ(connection_error(ETIMEDOUT), ConnectionError::timed_out);
  EXPECT_EQ(connection_error(0), ConnectionError::other);
  EXPECT_EQ(connection_error(ENOENT), ConnectionError::other);
}

TEST(TempFile, AnUnnamedFileReadFromItsStart) {
  testing::TempDir dir;
  Variable tmp("TMPDIR", dir.path().string());
  auto file = create_unnamed_temp_file();
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(fs::is_empty(dir.path()));  // no name another process could open
  const std::string text = "captured output";
  ASSERT_EQ(::write(static_cast<int>(file->get()), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(read_from_start(file->get(), 100).value(), text);
  EXPECT_EQ(read_from_start(file->get(), 8).value(), "captured");
  EXPECT_EQ(read_from_start(file->get(), 0).value(), "");

  Variable missing("TMPDIR", (dir / "missing").string());
  EXPECT_FALSE(create_unnamed_temp_file());
  EXPECT_FALSE(read_from_start(kNoHandle, 10));
}

// A store that is there behaves as the registry does; a platform without
// one (Linux) answers as an empty key.
struct EnvironmentBackend {
  const char* name;
  UserEnvironment* environment;
};
// Its name where a test names its parameter.
void PrintTo(const EnvironmentBackend& backend, std::ostream* out) { *out << backend.name; }

class UserEnvironmentContract : public ::testing::TestWithParam<EnvironmentBackend> {};

TEST_P(UserEnvironmentContract, AMissingValueIsNotFound) {
  UserEnvironment& environment = *GetParam().environment;
  auto key = environment.open();
  ASSERT_TRUE(key) << key.error();
  uint32_t type = 0, size = 16;
  uint8_t data[16];
  EXPECT_EQ((*key)->query(u"TESSARY_CONTRACT_MISSING", type, data, size), kErrorFileNotFound);
  EXPECT_EQ((*key)->remove(u"TESSARY_CONTRACT_MISSING"), kErrorFileNotFound);
  environment.broadcast_change();
}

testing::MemoryEnvironment memory_environment;

INSTANTIATE_TEST_SUITE_P(Backends, UserEnvironmentContract,
                         ::testing::Values(EnvironmentBackend{"machine", &system_user_environment()},
                                           EnvironmentBackend{"memory", &memory_environment}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserEnvironment, LinuxKeepsNoSuchStore) { EXPECT_FALSE(system_user_environment().exists()); }

}  // namespace
}  // namespace tessary
