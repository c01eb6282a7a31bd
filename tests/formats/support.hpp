// Shared by the format tests: the data folder, file reading, a value shown with its number kind.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.hpp"

namespace tessary::testing {

inline std::filesystem::path formats_test_dir() { return source_dir() / "tests" / "formats"; }

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The files of the json5-tests suite, by name.
struct SuiteFile {
  std::string name;  // relative to the suite folder
  std::string text;
  std::string kind;  // the extension: json, json5, js, txt
};

inline std::vector<SuiteFile> suite_files() {
  std::filesystem::path root = formats_test_dir() / "data" / "json5-tests";
  std::vector<SuiteFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".json" && ext != ".json5" && ext != ".js" && ext != ".txt") continue;
    files.push_back({std::filesystem::relative(entry.path(), root).string(), read_file(entry.path()), ext.substr(1)});
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return files;
}

// A read value in a form that shows number kinds: u (unsigned), i (signed),
// f (double); nlohmann writes doubles with a point or an exponent.
inline std::string shown(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return "u:" + v.dump();
  if (v.is_number_integer()) return "i:" + v.dump();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d)) return "f:NaN";
    if (std::isinf(d)) return d > 0 ? "f:Infinity" : "f:-Infinity";
    return "f:" + v.dump();
  }
  return v.dump();
}

}  // namespace tessary::testing
