#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "support/repeat.hpp"

namespace tessary {
namespace {

using testing::repeat;
using testing::run_invoke;

TEST(Invoke, PrintsOneJsonValueAndExitsByOutcome) {
  const struct {
    std::vector<std::string> argv;
    int exit_code;
    const char* out;
  } cases[] = {
      {{"Detect_tools", "{}"}, 1, R"("Command Detect_tools not found")"},
      {{"restore_setup", R"({"tool":"claude"})"},
       1,
       R"("invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale")"},
      {{"stop_running_processes", R"({"tool":"claude","approved":[],"force":"x"})"},
       1,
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

// A command-line argument holds at most 128 KiB: room for 100,000 open
// arrays, and for objects 30,000 deep, still far past the limit. Unclosed, as
// a hostile caller sends them: the decoder stops at the limit, not at the end.
TEST(Invoke, DeeplyNestedArgumentsAreRefusedByTheDecoder) {
  const struct {
    const char* name;
    std::string args;
    const char* error;
  } cases[] = {
      {"arrays", repeat("[", 100'000), "invalid JSON at byte 257"},
      {"objects", repeat(R"({"":)", 30'000), "invalid JSON at byte 1025"},
  };
  for (const auto& c : cases) {
    auto r = run_invoke({"load_settings", c.args});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(r.err, std::string("tessary-invoke: ARGS_JSON is not JSON: ") + c.error + "\n") << c.name;
  }
}

}  // namespace
}  // namespace tessary
