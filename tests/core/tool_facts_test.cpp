/*
 * Registers three made-up tools and checks the registry. It keeps tools in id order, finds a tool
 * only by its exact id, and lists the initial option values by tool and then by option. A second
 * tool with a taken id or option name ends the program.
 */
#include "core/tool_facts.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Registered in this order: the registry keeps them in id order.
constexpr ToolOption kBetaOptions[] = {{"betaFlag", true}, {"betaOther", false}};
// Beta is registered before alpha, so the id order below comes from the registry's sorting and not
// from the order of registration.
constexpr ToolOption kAlphaOptions[] = {{"alphaFlag", false}};
constexpr ToolFacts kTools[] = {
    {"beta", "Beta", true, {}, kBetaOptions},
    {"alpha", "Alpha", false, {}, kAlphaOptions},
    {"gamma", "Gamma", false, {}, {}},
};

// Registers the tools during static initialization, before any test runs.
const bool kRegistered = [] {
  for (const ToolFacts& tool : kTools) register_tool_facts(tool);
  return true;
}();

TEST(ToolFacts, KnownInIdOrderAndFoundByTheirExactId) {
  ASSERT_TRUE(kRegistered);
  std::vector<std::string_view> ids;
  for (const ToolFacts* tool : known_tools()) ids.push_back(tool->id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"alpha", "beta", "gamma"}));
  // Lookup returns the address of the object that was registered, so the registry keeps pointers
  // to these arrays.
  for (const ToolFacts& tool : kTools) EXPECT_EQ(find_tool(tool.id), &tool) << tool.id;
  // Lookup is exact: a different case, an empty id, a surrounding space or a newline all find
  // nothing.
  for (auto text : {"Alpha", "", " beta", "gamma\n", "chatgpt"}) EXPECT_EQ(find_tool(text), nullptr) << text;
}

TEST(ToolFacts, EveryOptionStartsAtItsInitialValueInToolOrder) {
  EXPECT_EQ(initial_tool_options(), (ToolOptionValues{{"alphaFlag", false}, {"betaFlag", true}, {"betaOther", false}}));
  std::vector<std::string_view> names;
  for_each_tool_option([&](const ToolOption& option) { names.push_back(option.name); });
  EXPECT_EQ(names, (std::vector<std::string_view>{"alphaFlag", "betaFlag", "betaOther"}));
}

// EXPECT_DEATH runs each registration in a child process, so the registry in this process stays
// unchanged.
TEST(ToolFactsDeathTest, ASecondToolOfAnIdOrAnOptionNameStopsTheProgram) {
  constexpr ToolFacts kAgain{"beta", "Beta again", false, {}, {}};
  // Static storage makes the array's address a constant that the constexpr ToolFacts below can
  // hold.
  static constexpr ToolOption kTaken[] = {{"alphaFlag", true}};
  constexpr ToolFacts kOptionTaken{"delta", "Delta", false, {}, kTaken};
  EXPECT_DEATH(register_tool_facts(kAgain), "two coding tools with the id beta");
  EXPECT_DEATH(register_tool_facts(kOptionTaken), "two coding tools with the option alphaFlag");
}

}  // namespace
}  // namespace tessary
