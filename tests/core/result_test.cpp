#include "core/result.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

enum class Fruit { apple, pear };
enum class Colour { red, green };

Result<int> pear() { return kind_err(Fruit::pear, "no pear"); }

// A kind is read back only as the enum it was made with, and travels with
// the error from one result type to another.
TEST(ResultKind, OnlyAsItsOwnEnumAndAcrossResults) {
  auto r = pear();
  EXPECT_EQ(r.error(), "no pear");
  EXPECT_FALSE(r.stale());
  EXPECT_EQ(r.kind<Fruit>(), Fruit::pear);
  EXPECT_EQ(r.kind<Colour>(), std::nullopt);

  Result<void> passed = std::move(r).take_error();
  EXPECT_EQ(passed.kind<Fruit>(), Fruit::pear);
  Result<std::string> again = std::move(passed).take_error();
  EXPECT_EQ(again.kind<Fruit>(), Fruit::pear);

  // The enum's first value is a kind like any other, not "none".
  EXPECT_EQ(Result<int>(kind_err(Fruit::apple, "x")).kind<Fruit>(), Fruit::apple);
  EXPECT_EQ(Result<int>(err("x")).kind<Fruit>(), std::nullopt);
  EXPECT_EQ(Result<void>(stale_err("x")).kind<Fruit>(), std::nullopt);
  EXPECT_EQ(Result<int>(1).kind<Fruit>(), std::nullopt);
  EXPECT_EQ(Result<void>(Ok{}).kind<Fruit>(), std::nullopt);
}

}  // namespace
}  // namespace tessary
