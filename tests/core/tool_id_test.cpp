/*
 * Checks that every ToolId has a facts row naming it and that its id text parses back.
 */
#include "core/tool_id.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessary {
namespace {

TEST(ToolFacts, EveryToolHasItsRowAndItsIdReadsBack) {
  std::set<std::string_view> ids, names;
  for (ToolId tool : kAllTools) {
    const ToolFacts& facts = tool_facts(tool);
    EXPECT_EQ(facts.id, tool);
    EXPECT_EQ(parse_tool_id(tool_id_text(tool)), tool);
    // Both the id texts and the display names must be unique across all tools.
    EXPECT_TRUE(ids.insert(facts.id_text).second) << facts.id_text;
    EXPECT_TRUE(names.insert(facts.display_name).second) << facts.id_text;
  }
}

}  // namespace
}  // namespace tessary
