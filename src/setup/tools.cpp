/*
 * Looks up the registered tool setups by id and fills in the answer parts that no step wrote.
 */
#include "setup/tools.hpp"

namespace tessary {

std::span<const ToolSetup* const> tool_setups() { return detail::registered_tool_setups(); }

const ToolSetup* find_tool_setup(std::string_view id) {
  for (const ToolSetup* setup : tool_setups())
    if (setup->facts.id == id) return setup;
  return nullptr;
}

void add_missing_answer_parts(ApplyResult& result) {
  for (const ToolSetup* setup : tool_setups())
    for (std::string_view key : setup->answer_parts) result.parts.try_emplace(std::string(key), "null");
}

}  // namespace tessary
