/*
 * Checks the 16-bit primitives directly and through string16, with values on both sides of the
 * sign bit.
 */
#include "base/string16.h"

#include <gtest/gtest.h>

namespace base {
namespace {

string16 S(std::initializer_list<char16> units) {
  return string16(units.begin(), units.end());
}

TEST(String16Test, ComparesByUnsignedUnitValue) {
  // 0xFFFF must sort after 'a'; a signed comparison would put it first.
  EXPECT_LT(S({'a'}), S({0xFFFF}));
  EXPECT_EQ(-1, c16memcmp(S({1, 2}).c_str(), S({1, 3}).c_str(), 2));
  EXPECT_EQ(1, c16memcmp(S({0x8000}).c_str(), S({1}).c_str(), 1));
  // The units differ only at index 1, which a count of 1 never reaches.
  EXPECT_EQ(0, c16memcmp(S({1, 2}).c_str(), S({1, 3}).c_str(), 1));
}

TEST(String16Test, LengthFindAndFill) {
  const char16 text[] = {'a', 'b', 0, 'c', 0};
  EXPECT_EQ(2u, c16len(text));
  // The zero at index 2 does not stop the search; only n does. Index 3 lies within 4 units but
  // outside 3.
  EXPECT_EQ(text + 3, c16memchr(text, 'c', 4));
  EXPECT_EQ(nullptr, c16memchr(text, 'c', 3));

  string16 filled(3, 'x');
  EXPECT_EQ(S({'x', 'x', 'x'}), filled);
  string16 s = S({'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(2u, s.find('l'));
  EXPECT_EQ(string16::npos, s.find('z'));
}

}  // namespace
}  // namespace base
