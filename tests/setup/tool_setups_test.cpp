#include "setup/tools.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessary {
namespace {

TEST(ToolSetups, OneCompleteDescriptionPerToolInToolOrder) {
  auto setups = tool_setups();
  ASSERT_EQ(setups.size(), kAllTools.size());
  std::set<std::string_view> labels;
  for (size_t i = 0; i < setups.size(); ++i) {
    const ToolSetup& s = *setups[i];
    const std::string_view id = tool_id_text(kAllTools[i]);
    EXPECT_EQ(s.tool, kAllTools[i]) << id;
    EXPECT_EQ(&tool_setup(kAllTools[i]), &s) << id;
    EXPECT_TRUE(s.apply && s.restore) << id;
    EXPECT_TRUE(labels.insert(s.apply_label).second) << id;
    EXPECT_TRUE(labels.insert(s.restore_label).second) << id;
    EXPECT_FALSE(s.restart_note.en.empty() || s.restart_note.ko.empty() || s.reset_note.en.empty() ||
                 s.reset_note.ko.empty())
        << id;
    // Legacy names come with the values an input gave them.
    EXPECT_EQ(s.legacy.names.empty(), s.legacy.values == nullptr) << id;
    if (!s.legacy.key_name.empty()) {
      bool listed = false;
      for (auto name : s.legacy.names) listed |= name == s.legacy.key_name;
      EXPECT_TRUE(listed) << id;
    }
    // Only a tool whose command line is run can register an MCP server.
    if (s.mcp) {
      EXPECT_TRUE(tool_facts(s.tool).runs_cli) << id;
      EXPECT_TRUE(s.mcp->config_file && s.mcp->read_entry && s.mcp->add_args && !s.mcp->scope.empty()) << id;
    }
  }
}

}  // namespace
}  // namespace tessary
