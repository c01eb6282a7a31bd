// The platform seam holds in the sources: above src/platform/ no file names
// the operating system itself, above a toolkit's folder of src/shell/ none
// includes the toolkit, and the interfaces carry no POSIX types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tessary {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
  const char* dir = std::getenv("TESSARY_SOURCE_DIR");
  return dir ? fs::path(dir) / "src" : fs::path();
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "file:line: text" for each line of the C++ files under `root` (but not
// under `skip`, folders relative to `root`) whose code, before any line
// comment, matches.
std::vector<std::string> matches(const fs::path& root, const std::regex& pattern, const std::vector<fs::path>& skip) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    auto relative = entry.path().lexically_relative(root);
    bool skipped = false;
    for (const auto& s : skip) skipped = skipped || relative.string().starts_with(s.string() + "/");
    if (skipped) continue;
    std::istringstream lines(read(entry.path()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
      if (std::regex_search(line.substr(0, line.find("//")), pattern))
        found.push_back(relative.string() + ":" + std::to_string(number) + ": " + line);
  }
  return found;
}

// Subfolders of `folder` (relative to the sources) that are backends: each has a CMakeLists.txt.
std::vector<fs::path> backends(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(source_dir() / folder))
    if (entry.is_directory() && fs::exists(entry.path() / "CMakeLists.txt"))
      out.push_back(folder / entry.path().filename());
  return out;
}

TEST(PlatformSeam, NothingAboveThePlatformNamesTheSystem) {
  ASSERT_TRUE(fs::is_directory(source_dir())) << "TESSARY_SOURCE_DIR is not set";
  const std::regex system(
      R"(#include\s*<(unistd|fcntl|pwd|grp|signal|dirent|poll|spawn|errno|cerrno|windows|X11/[a-zA-Z]+)\.?h?>|)"
      R"(#include\s*<sys/|\bgetenv\s*\(|\berrno\b|\bE(NOENT|EXIST|ACCES|PERM|TIMEDOUT|CONNREFUSED|INTR|AGAIN)\b)");
  std::vector<fs::path> skip = backends("platform");
  for (const auto& toolkit : backends("shell")) skip.push_back(toolkit);
  EXPECT_EQ(matches(source_dir(), system, skip), std::vector<std::string>{});
}

TEST(PlatformSeam, OnlyTheToolkitsFolderIncludesTheToolkit) {
  const std::regex toolkit(R"(#include\s*<(gtk|gdk|webkit2|glib|gio|jsc)[/.-])");
  std::vector<fs::path> skip;
  for (const auto& folder : backends("shell")) skip.push_back(folder);
  skip.push_back("platform");  // a backend may use GLib (libsecret's types)
  EXPECT_EQ(matches(source_dir(), toolkit, skip), std::vector<std::string>{});
}

TEST(PlatformSeam, TheInterfacesCarryNoPosixTypes) {
  const std::regex posix(R"(\b(pid_t|uid_t|gid_t|mode_t|off_t|ssize_t|dev_t|ino_t|struct stat|DIR|HANDLE|DWORD)\b)");
  std::vector<fs::path> skip;
  for (const auto& backend : backends("platform")) skip.push_back(backend.filename());
  EXPECT_EQ(matches(source_dir() / "platform", posix, skip), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessary
