// The detect_tools answer: one row per coding tool, command-line
// installations only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct DetectedTool {
  std::string id;
  bool installed = false;
  std::optional<std::string> version;
  std::optional<std::string> path;
  bool cliInstalled = false;  // always equal to `installed`
  bool appInstalled = false;  // desktop applications are not detected
  std::optional<std::string> appPath;
};

// One row per registered tool, in id order (known_tools); never fails.
std::vector<DetectedTool> detect_tools();

// The JSON array of the rows.
std::string serialize_detected_tools(const std::vector<DetectedTool>& tools);

}  // namespace tessary
