// Paths and reading of the test data under tests/formats/data.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessary::testing {

inline std::filesystem::path formats_test_dir() {
  const char* dir = std::getenv("TESSARY_SOURCE_DIR");
  return std::filesystem::path(dir ? dir : ".") / "tests" / "formats";
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tessary::testing
