/*
 * Keeps a registry of tool descriptions, sorted by id, that registrations fill as the program
 * starts. Registration aborts the process on an id already registered, or an option name another
 * registered tool already uses. That lets lookups find a tool by id alone and keep option values
 * by name alone.
 */
#include "core/tool_facts.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tessary {

namespace {

// Filled while static objects are made, before main: read-only after.
std::vector<const ToolFacts*>& registered() {
  static std::vector<const ToolFacts*> tools;
  return tools;
}

[[noreturn]] void refuse(std::string_view what, std::string_view name) {
  std::fprintf(stderr, "two coding tools with the %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

void register_tool_facts(const ToolFacts& tool) {
  auto& tools = registered();
  for (const ToolFacts* other : tools) {
    if (other->id == tool.id) refuse("id", tool.id);
    for (const ToolOption& mine : tool.options)
      for (const ToolOption& theirs : other->options)
        if (mine.name == theirs.name) refuse("option", mine.name);
  }
  // Inserting before the first larger id keeps the list sorted: registering c, a, b yields a, b,
  // c, whatever order the registrations run in.
  auto at = std::find_if(tools.begin(), tools.end(), [&](const ToolFacts* other) { return tool.id < other->id; });
  tools.insert(at, &tool);
}

std::span<const ToolFacts* const> known_tools() { return registered(); }

const ToolFacts* find_tool(std::string_view id) {
  for (const ToolFacts* tool : registered())
    if (tool->id == id) return tool;
  return nullptr;
}

ToolOptionValues initial_tool_options() {
  ToolOptionValues values;
  for_each_tool_option([&](const ToolOption& option) { values.emplace(option.name, option.initial); });
  return values;
}

}  // namespace tessary
