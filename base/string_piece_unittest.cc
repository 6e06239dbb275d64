/*
 * Fixes the results of StringPiece's searches, its clamping at the ends and its handling of zero
 * bytes. The search test computes its results while building a table, and one loop then compares
 * them with the wanted offsets. The other tests check substr, copy, the string conversions and
 * stream output directly.
 */
#include "base/string_piece.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace base {
namespace {

const size_t npos = StringPiece::npos;

TEST(StringPieceTest, FindFamily) {
  // Here a is at 0 and 3, b at 1 and 4, c at 2 and 5. Position 6 is the end, where an empty needle
  // still matches, and 7 is beyond it.
  const StringPiece p("abcabc");
  // Default-constructed, so it holds a null pointer that the searches must not read through.
  const StringPiece empty;
  const struct {
    const char* what;
    size_t got;
    size_t want;
  } cases[] = {
      {"find empty needle inside", p.find("", 2), 2},
      {"find empty needle at end", p.find("", 6), 6},
      {"find empty needle beyond", p.find("", 7), npos},
      {"find text", p.find("ca", 0), 2},
      {"find text from pos", p.find("abc", 1), 3},
      {"find text not wholly inside", p.find("bcd", 0), npos},
      {"find char", p.find('c', 3), 5},
      {"find char at end", p.find('a', 6), npos},
      {"rfind text", p.rfind("abc", npos), 3},
      {"rfind text bounded", p.rfind("abc", 2), 0},
      {"rfind empty needle", p.rfind("", 4), 4},
      {"rfind empty needle beyond", p.rfind("", 9), 6},
      {"rfind needle longer", p.rfind("abcabca", npos), npos},
      {"rfind char", p.rfind('b', 3), 1},
      {"rfind char in empty", empty.rfind('a', npos), npos},
      {"first_of one byte", p.find_first_of("c", 0), 2},
      {"first_of set", p.find_first_of("xc", 3), 5},
      {"first_of empty set", p.find_first_of("", 0), npos},
      {"first_of empty piece", empty.find_first_of("ab", 0), npos},
      {"first_not_of set", p.find_first_not_of("ab", 0), 2},
      {"first_not_of none left", p.find_first_not_of("abc", 0), npos},
      {"first_not_of empty set, pos ignored", p.find_first_not_of("", 5), 0},
      {"first_not_of empty piece", empty.find_first_not_of("", 0), npos},
      {"first_not_of char", p.find_first_not_of('a', 3), 4},
      {"last_of one byte", p.find_last_of("a", npos), 3},
      {"last_of set bounded", p.find_last_of("xa", 2), 0},
      {"last_of empty set", p.find_last_of("", npos), npos},
      {"last_not_of set", p.find_last_not_of("bc", npos), 3},
      {"last_not_of empty set", p.find_last_not_of("", 9), 5},
      {"last_not_of empty set bounded", p.find_last_not_of("", 2), 2},
      {"last_not_of empty piece", empty.find_last_not_of("", 0), npos},
      {"last_not_of char", p.find_last_not_of('c', npos), 4},
      {"last_not_of all match", StringPiece("aaa").find_last_not_of('a'), npos},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the label tells which search went
  // wrong.
  for (const auto& c : cases)
    EXPECT_EQ(c.want, c.got) << c.what;
}

TEST(StringPieceTest, SubstrAndCopyStayInside) {
  const StringPiece p("hello");
  EXPECT_EQ(StringPiece("ell"), p.substr(1, 3));
  EXPECT_EQ(StringPiece("llo"), p.substr(2, 100));
  StringPiece beyond = p.substr(9, 2);
  EXPECT_TRUE(beyond.empty());
  // Position 9 is clamped to 5, so even the empty result points at the end of the text and not
  // beyond it.
  EXPECT_EQ(p.data() + 5, beyond.data());

  // The x filling reveals extra writes: after two bytes are copied, buf[2] must still be x, so no
  // terminating zero is added.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(2u, p.copy(buf, 2, 3));
  EXPECT_EQ('l', buf[0]);
  EXPECT_EQ('o', buf[1]);
  // Position 5 is the end and reaches the zero count in copy, while 6 is past it and returns
  // early.
  EXPECT_EQ(0u, p.copy(buf, 4, 5));
  EXPECT_EQ(0u, p.copy(buf, 4, 6));
  EXPECT_EQ('x', buf[2]);
}

TEST(StringPieceTest, ZeroBytesAreKept) {
  // The length is given because construction from the bare literal would stop at the zero byte.
  const std::string with_zero("a\0b", 3);
  const StringPiece p(with_zero);
  EXPECT_EQ(3u, p.size());
  EXPECT_FALSE(p == StringPiece("a"));
  EXPECT_EQ(1u, p.find('\0'));

  std::string s = "x";
  p.AppendToString(&s);
  EXPECT_EQ(std::string("xa\0b", 4), s);
  // Appending an empty piece leaves the string alone, whereas copying one clears it.
  StringPiece().AppendToString(&s);
  EXPECT_EQ(4u, s.size());
  StringPiece().CopyToString(&s);
  EXPECT_TRUE(s.empty());

  std::ostringstream out;
  out << p;
  EXPECT_EQ(with_zero, out.str());
  // The constructor tests for null before calling strlen, so a null C string gives an empty piece.
  EXPECT_EQ(0u, StringPiece(static_cast<const char*>(nullptr)).size());
}

}  // namespace
}  // namespace base
