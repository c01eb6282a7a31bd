// The argument decoder's depth limit: arrays and objects nest up to the limit,
// one level more is the decoder's "invalid JSON" error at the byte where it
// opens, and a tree at the limit copies and destroys.
#include <gtest/gtest.h>

#include <string>

#include "core/args.hpp"
#include "support/repeat.hpp"

namespace tessary {
namespace {

using testing::repeat;

std::string arrays(size_t depth) { return repeat("[", depth) + repeat("]", depth); }
std::string objects(size_t depth) { return repeat(R"({"a":)", depth) + "1" + repeat("}", depth); }

TEST(ArgDepth, NestingIsRefusedPastTheLimit) {
  const size_t limit = kMaxArgDepth;
  // Named: GCC 12 at -O3 takes "[" + a temporary string for an overlapping
  // copy (-Werror=restrict).
  const std::string below = arrays(limit - 1);
  const struct {
    const char* name;
    std::string text;
    const char* error;  // "" when it reads
  } cases[] = {
      {"arrays at the limit", arrays(limit), ""},
      {"objects at the limit", objects(limit), ""},
      {"arrays one deeper", arrays(limit + 1), "invalid JSON at byte 257"},
      {"objects one deeper", objects(limit + 1), "invalid JSON at byte 1281"},
      {"arrays and objects mixed", repeat(R"([{"k":)", limit / 2 + 1), "invalid JSON at byte 769"},
      {"brackets in strings do not count", R"({"s":"[{\"[{",)" + std::string(R"("t":)") + arrays(limit - 1) + "}", ""},
      {"siblings do not add up", "[" + below + "," + below + "]", ""},
      {"an error before the limit is reported first", "[x" + repeat("[", limit + 1), "invalid JSON at byte 2"},
      {"100,000 open arrays", repeat("[", 100'000), "invalid JSON at byte 257"},
      {"100,000 nested arrays", arrays(100'000), "invalid JSON at byte 257"},
      {"100,000 nested objects", objects(100'000), "invalid JSON at byte 1281"},
  };
  for (const auto& c : cases) {
    auto r = parse_arg_json(c.text);
    if (*c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    } else {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
    }
  }
}

TEST(ArgDepth, ATreeAtTheLimitCopiesAndKeepsItsShape) {
  auto parsed = parse_arg_json(objects(kMaxArgDepth));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ArgValue copy = *parsed;
  const ArgValue* v = &copy;
  size_t depth = 0;
  while (v->is_object()) {
    v = v->find("a");
    ASSERT_NE(v, nullptr);
    ++depth;
  }
  EXPECT_EQ(depth, kMaxArgDepth);
  EXPECT_EQ(v->kind, ArgValue::Kind::Unsigned);
}

}  // namespace
}  // namespace tessary
