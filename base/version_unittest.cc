/*
 * Drives the version factories, the comparisons and the packed integer, mostly from small tables.
 * The factories hand out raw pointers that the caller owns, so each result goes straight into a
 * smart pointer. Expected values are written out by hand, as text, component lists or signs.
 */
#include "base/version.h"

#include <memory>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(VersionTest, FromComponents) {
  const struct {
    unsigned short parts[4];
    const char* text;
    int compared_to_2_0;
  } cases[] = {
      {{2, 0, 0, 65535}, "2.0.0", 0},       {{2, 0, 65535, 0}, "2.0", 0},
      {{1, 9, 65535, 3}, "1.9", -1},        {{1, 9, 0, 5}, "1.9.0.5", -1},
      {{65535, 1, 2, 3}, "65535.1.2.3", 1}, {{2, 0, 1, 17}, "2.0.1.17", 1},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Version> v(Version::GetVersionFromComponents(
        c.parts[0], c.parts[1], c.parts[2], c.parts[3]));
    EXPECT_EQ(c.text, v->GetString());
    EXPECT_EQ(c.compared_to_2_0, v->CompareToString("2.0")) << c.text;
  }
}

// The rejected texts fail for different reasons: "2." and "2..1" have an empty piece, 65536 is
// beyond 16 bits, and "2.01", "+1" and "-0" do not print back as written. Blanks around a piece
// are accepted.
TEST(VersionTest, Parsing) {
  const struct {
    const char* text;
    std::vector<uint16_t> components;  // empty: rejected
  } cases[] = {
      {"2.0", {2, 0}},
      {" 2 . 1 ", {2, 1}},
      {"2.0.1.17", {2, 0, 1, 17}},
      {"1.2.3.4.5", {1, 2, 3, 4, 5}},
      {"65535", {65535}},
      {"2.", {}},
      {"2..1", {}},
      {"65536", {}},
      {"-1", {}},
      {"2.01", {}},
      {"+1", {}},
      {"-0", {}},
      {"1a", {}},
      {"", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Version> v(Version::GetVersionFromString(c.text));
    if (c.components.empty()) {
      EXPECT_EQ(nullptr, v) << c.text;
    } else {
      // Stops the test here on null, as the next line dereferences the pointer.
      ASSERT_NE(nullptr, v) << c.text;
      EXPECT_EQ(c.components, v->components()) << c.text;
    }
  }
}

TEST(VersionTest, Comparison) {
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"1.10", "1.9", 1},   {"2.0", "2", 0},       {"2.0.0.1", "2", 1},
      {"1.9.9", "2.0", -1}, {"2.0.1", "2.0.1", 0},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Version> a(Version::GetVersionFromString(c.a));
    std::unique_ptr<Version> b(Version::GetVersionFromString(c.b));
    EXPECT_EQ(c.result, a->CompareTo(*b)) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign and leave 0 as it is.
    EXPECT_EQ(-c.result, b->CompareTo(*a)) << c.b << " vs " << c.a;
  }
  std::unique_ptr<Version> v(Version::GetVersionFromString("2.5.3.9"));
  EXPECT_EQ(2005003, v->GetInt());
  EXPECT_EQ(9, v->build());
}

// A peer may send any 16-bit major number; the sum wraps as 32-bit
// arithmetic does instead of overflowing.
TEST(VersionTest, GetIntOfLargeMajorWraps) {
  // 65535 times 1000000 plus 1002 leaves 1110491562 modulo 2 to the 32nd, which fits a positive
  // int.
  std::unique_ptr<Version> v(Version::GetVersionFromComponents(65535, 1, 2, 3));
  EXPECT_EQ(static_cast<int>(65535u * 1000000u + 1002u), v->GetInt());
}

}  // namespace
}  // namespace base
