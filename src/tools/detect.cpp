/*
 * Detects each known coding tool by searching the tool directories for its executable and, when
 * found, probing its version; the rows are then serialized to a JSON array. detect_tools starts
 * one blocking job per tool and collects the results in known_tools order, so row order never
 * depends on which probe finishes first.
 */
#include "tools/detect.hpp"

#include <filesystem>
#include <future>

#include "core/json_out.hpp"
#include "core/runtime.hpp"
#include "tools/tool_search.hpp"
#include "tools/tool_version.hpp"

namespace tessary {

namespace {

DetectedTool detect_tool(const ToolFacts& tool, const std::vector<std::filesystem::path>& dirs) {
  DetectedTool row;
  row.id = std::string(tool.id);
  // An executable that is not found leaves path and version empty and both install flags false;
  // appInstalled and appPath always keep their defaults.
  row.path = find_executable(tool.id, dirs);
  if (row.path) row.version = probe_tool_version(*row.path);
  row.installed = row.cliInstalled = row.path.has_value();
  return row;
}

}  // namespace

std::vector<DetectedTool> detect_tools() {
  auto dirs = tool_search_dirs();
  // The version probes run side by side: each may take up to its time limit.
  std::vector<std::future<DetectedTool>> probes;
  for (const ToolFacts* tool : known_tools())
    probes.push_back(start_blocking<DetectedTool>([tool, dirs] { return detect_tool(*tool, dirs); }));
  std::vector<DetectedTool> rows;
  // get waits for each probe in turn, so this returns only when the slowest probe is done.
  for (auto& probe : probes) rows.push_back(probe.get());
  return rows;
}

namespace {

// Every key is always written, with an empty optional as null, so each row has the same shape.
void write_row(JsonOut& out, const DetectedTool& tool) {
  out.begin_object();
  out.key("id").string(tool.id);
  out.key("installed").boolean(tool.installed);
  out.key("version").or_null(tool.version);
  out.key("path").or_null(tool.path);
  out.key("cliInstalled").boolean(tool.cliInstalled);
  out.key("appInstalled").boolean(tool.appInstalled);
  out.key("appPath").or_null(tool.appPath);
  out.end_object();
}

}  // namespace

std::string serialize_detected_tools(const std::vector<DetectedTool>& tools) {
  return json_array_text(tools, write_row);
}

}  // namespace tessary
