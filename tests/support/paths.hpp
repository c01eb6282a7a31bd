// Where the tests find the repository's own files.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace tessary::testing {

inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("TESSARY_SOURCE_DIR");
  return dir ? dir : ".";
}

}  // namespace tessary::testing
