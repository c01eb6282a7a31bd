// The coding tools this program holds, by the ids the page and the settings
// file use, with the plain facts about each that the folders below setup/
// need. Each tool's description (setup/<tool>/) gives its facts and
// registers them when the program starts; what the apply, the restore and
// the MCP registration know of a tool is that description.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tessary {

// How the tool's running programs are told apart (processes/classify.cpp).
// Paths are compared lower-cased with "/" for "\".
struct ToolProcessNames {
  std::string_view app_bundle;   // ".../<app_bundle>/contents/macos/<id>" is its desktop app; "": none
  std::string_view node_script;  // a node or bun whose script path ends so runs its command line
  // "<id>.exe" in a path holding one of these is its desktop app.
  std::array<std::string_view, 2> app_folders;
  // A binary named as a version ("2.1.3") in a path holding this is its command line.
  std::string_view versions_folder;
};

// A choice a tool adds to the page's form: a flag, sent with every apply
// (whichever tool it is for) and kept in the settings file under its name.
struct ToolOption {
  std::string_view name;
  bool initial;  // its value before anything is saved
};

struct ToolFacts {
  std::string_view id;            // also its executable's base name
  std::string_view display_name;  // of its processes, as the page lists them
  // Whether this system runs its command line (MCP registration, version
  // check, model listing) and so looks for its executable.
  bool runs_cli;
  ToolProcessNames processes;
  std::span<const ToolOption> options;
};

// Called once per tool while the program starts (a static object of the
// tool's folder does it); two tools of one id, or of one option name, stop
// the program.
void register_tool_facts(const ToolFacts& tool);

// Every registered tool, in id order: the order of the detect_tools answer.
std::span<const ToolFacts* const> known_tools();

// The tool an id names, compared exactly (case-sensitive, no trimming).
const ToolFacts* find_tool(std::string_view id);

// Option name -> value, for every registered tool's options.
using ToolOptionValues = std::map<std::string, bool, std::less<>>;

// Each option at its initial value.
ToolOptionValues initial_tool_options();

// Every registered tool's options, in tool order then each tool's own.
template <class Visit>
void for_each_tool_option(Visit visit) {
  for (const ToolFacts* tool : known_tools())
    for (const ToolOption& option : tool->options) visit(option);
}

}  // namespace tessary
