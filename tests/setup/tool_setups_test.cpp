#include "setup/tools.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tool_steps.hpp"

namespace tessary {
namespace {

TEST(ToolSetups, OneCompleteDescriptionPerKnownToolInIdOrder) {
  auto setups = tool_setups();
  ASSERT_FALSE(setups.empty());
  ASSERT_EQ(setups.size(), known_tools().size());
  std::set<std::string_view> labels, names, parts;
  for (size_t i = 0; i < setups.size(); ++i) {
    const ToolSetup& s = *setups[i];
    const std::string_view id = s.facts.id;
    EXPECT_EQ(&s.facts, known_tools()[i]) << id;
    EXPECT_EQ(find_tool_setup(id), &s) << id;
    EXPECT_TRUE(names.insert(s.facts.display_name).second) << id;
    EXPECT_TRUE(s.apply && s.restore && s.files_folder) << id;
    EXPECT_TRUE(labels.insert(s.apply_label).second) << id;
    EXPECT_TRUE(labels.insert(s.restore_label).second) << id;
    EXPECT_FALSE(s.restart_note.en.empty() || s.restart_note.ko.empty() || s.reset_note.en.empty() ||
                 s.reset_note.ko.empty())
        << id;
    // The answer's keys are the page's: none twice, none of the shared ones.
    for (std::string_view key : s.answer_parts) {
      EXPECT_TRUE(parts.insert(key).second) << id << " " << key;
      EXPECT_TRUE(key != "env" && key != "config" && key != "notes") << id;
    }
    // Legacy names come with the values an input gave them.
    EXPECT_EQ(s.legacy.names.empty(), s.legacy.values == nullptr) << id;
    if (!s.legacy.key_name.empty()) {
      bool listed = false;
      for (auto name : s.legacy.names) listed |= name == s.legacy.key_name;
      EXPECT_TRUE(listed) << id;
    }
    // Only a tool whose command line is run can register an MCP server.
    if (s.mcp) {
      EXPECT_TRUE(s.facts.runs_cli) << id;
      EXPECT_TRUE(s.mcp->config_file && s.mcp->read_entry && s.mcp->add_args && !s.mcp->scope.empty()) << id;
    }
  }
  for (auto text : {"Claude", "", " codex", "opencode\n", "chatgpt"}) EXPECT_EQ(find_tool_setup(text), nullptr);
}

// The kill-point, sequence and journal tests run each tool's own steps.
TEST(ToolSetups, EveryToolHasItsStepsForTheFileTests) {
  for (const ToolSetup* s : tool_setups()) EXPECT_NE(testing::tool_steps(s->facts.id), nullptr) << s->facts.id;
  for (const auto& steps : testing::kToolSteps) EXPECT_NE(find_tool_setup(steps.tool), nullptr) << steps.tool;
}

}  // namespace
}  // namespace tessary
