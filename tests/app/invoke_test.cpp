#include <gtest/gtest.h>

#include "support/invoke.hpp"

namespace tessary {
namespace {

using testing::run_invoke;

TEST(Invoke, PrintsOneJsonValueAndExitsByOutcome) {
  const struct {
    std::vector<std::string> argv;
    int exit_code;
    const char* out;
  } cases[] = {
      {{"Detect_tools", "{}"}, 1, R"("Command Detect_tools not found")"},
      {{"restore_setup", R"({"tool":"claude"})"}, 1,
       R"("invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale")"},
      {{"stop_running_processes", R"({"tool":"claude","approved":[],"force":"x"})"}, 1,
       R"("invalid args `force` for command `stop_running_processes`: invalid type: string \"x\", expected a boolean")"},
      {{}, 2, ""},
      {{"detect_tools", "{not json"}, 2, ""},
      {{"a", "{}", "extra"}, 2, ""},
  };
  for (const auto& c : cases) {
    auto r = run_invoke(c.argv);
    EXPECT_EQ(r.exit_code, c.exit_code) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_EQ(r.out, c.out) << (c.argv.empty() ? "" : c.argv[0]);
  }
}

}  // namespace
}  // namespace tessary
