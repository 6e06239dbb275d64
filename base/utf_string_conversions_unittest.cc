/*
 * Tests the converters with tables of the same text in three encodings, one table per source
 * encoding. Each row goes through both the pointer form, which shows the validity flag, and the
 * string form, which must give the same text. Separate tests cover offset adjustment, literal
 * arguments, signed widening of ASCII and streaming from a foreign namespace.
 */
#include "base/utf_string_conversions.h"

#include <sstream>

#include <gtest/gtest.h>

namespace other_namespace {

// Streaming must find the operator through the string type from anywhere.
std::string Stream(const string16& text) {
  std::ostringstream out;
  out << text;
  return out.str();
}

}  // namespace other_namespace

namespace {

// char16_t and the uint16 units of string16 are distinct types, so u"" literals are copied over
// unit by unit.
string16 S16(const std::u16string& units) {
  return string16(units.begin(), units.end());
}

// U+FFFD in UTF-8; one of these stands for each undecodable sequence.
const char kReplacement[] = "\xEF\xBF\xBD";

TEST(UTFStringConversionsTest, FromUTF8) {
  // The number of replacements matters: a three-byte sequence cut after two bytes gives one, while
  // an encoded surrogate gives three. Non-characters such as U+FFFE pass through as valid.
  static const struct {
    const char* name;
    std::string utf8;
    std::wstring wide;
    std::u16string utf16;
    bool valid;
  } kCases[] = {
      {"valid", "a\xC3\xA9\xE2\x82\xAC", L"a\u00E9\u20AC", u"a\u00E9\u20AC",
       true},
      {"lone continuation", "\x41\x80\x42", L"A\uFFFDB", u"A\uFFFDB", false},
      {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600", u"\U0001F600", true},
      // ICU reads an encoded surrogate as one failure per byte.
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD",
       u"\uFFFD\uFFFD\uFFFD", false},
      {"cut sequence", "\xE2\x82", L"\uFFFD", u"\uFFFD", false},
      {"non-character", "\xEF\xBF\xBE", L"\uFFFE", u"\uFFFE", true},
      {"empty", "", L"", u"", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The old content shows that the converter replaces its output and does not append.
    std::wstring wide = L"old";
    EXPECT_EQ(c.valid, UTF8ToWide(c.utf8.data(), c.utf8.size(), &wide));
    EXPECT_EQ(c.wide, wide);
    EXPECT_EQ(c.wide, UTF8ToWide(c.utf8));
    string16 utf16;
    EXPECT_EQ(c.valid, UTF8ToUTF16(c.utf8.data(), c.utf8.size(), &utf16));
    EXPECT_EQ(S16(c.utf16), utf16);
    EXPECT_EQ(S16(c.utf16), UTF8ToUTF16(c.utf8));
  }
}

TEST(UTFStringConversionsTest, FromUTF16) {
  // The lone-trail literal is split because a hex escape would swallow the following "A" as
  // another digit. In the lead-before-a-pair row the first 0xD800 is replaced alone, and the
  // remaining 0xD800 0xDC00 still decode to U+10000.
  static const struct {
    const char* name;
    std::u16string utf16;
    std::string utf8;
    std::wstring wide;
    bool valid;
  } kCases[] = {
      {"valid", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", L"a\u00E9\u20AC",
       true},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", L"\U0001F600", true},
      // The unit after an unpaired surrogate is read on its own.
      {"lone trail",
       u"\xDC00"
       u"A",
       std::string(kReplacement) + "A", L"\uFFFDA", false},
      {"lead at the end", u"A\xD800", std::string("A") + kReplacement,
       L"A\uFFFD", false},
      {"lead before a pair", u"\xD800\xD800\xDC00",
       std::string(kReplacement) + "\xF0\x90\x80\x80", L"\uFFFD\U00010000",
       false},
      {"non-character", u"\uFFFE", "\xEF\xBF\xBE", L"\uFFFE", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A named copy keeps data() valid for the pointer-form calls below.
    const string16 input = S16(c.utf16);
    std::string utf8;
    EXPECT_EQ(c.valid, UTF16ToUTF8(input.data(), input.size(), &utf8));
    EXPECT_EQ(c.utf8, utf8);
    EXPECT_EQ(c.utf8, UTF16ToUTF8(input));
    std::wstring wide;
    EXPECT_EQ(c.valid, UTF16ToWide(input.data(), input.size(), &wide));
    EXPECT_EQ(c.wide, wide);
    EXPECT_EQ(c.wide, UTF16ToWide(input));
  }
}

TEST(UTFStringConversionsTest, FromWide) {
  // The invalid rows use integer lists because a universal character name cannot denote a
  // surrogate or a value above U+10FFFF. In the last invalid row -1 becomes 0xFFFFFFFF when read,
  // and the "A" after it still converts.
  static const struct {
    const char* name;
    std::wstring wide;
    std::string utf8;
    std::u16string utf16;
    bool valid;
  } kCases[] = {
      {"valid", L"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC",
       true},
      {"supplementary", L"\U0001F600", "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"surrogate", {0xD800}, kReplacement, u"\uFFFD", false},
      {"above U+10FFFF", {0x110000}, kReplacement, u"\uFFFD", false},
      {"negative",
       {-1, L'A'},
       std::string(kReplacement) + "A",
       u"\uFFFDA",
       false},
      {"non-character", L"\uFFFE", "\xEF\xBF\xBE", u"\uFFFE", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string utf8;
    EXPECT_EQ(c.valid, WideToUTF8(c.wide.data(), c.wide.size(), &utf8));
    EXPECT_EQ(c.utf8, utf8);
    EXPECT_EQ(c.utf8, WideToUTF8(c.wide));
    string16 utf16;
    EXPECT_EQ(c.valid, WideToUTF16(c.wide.data(), c.wide.size(), &utf16));
    EXPECT_EQ(S16(c.utf16), utf16);
    EXPECT_EQ(S16(c.utf16), WideToUTF16(c.wide));
  }
}

// Both sources have four units and become three wide ones. The UTF-8 literal is split so that its
// "b" is not taken as a hex digit of the escape before it.
TEST(UTFStringConversionsTest, AdjustOffset) {
  const size_t npos = std::wstring::npos;
  // "a", a character of two source units, "b": the same shape in UTF-8
  // (e-acute) and UTF-16 (a surrogate pair).
  const std::string utf8 =
      "a\xC3\xA9"
      "b";
  const string16 utf16 = S16(u"a\U0001F600b");
  // Offset 2 falls inside the two-unit character and 4 equals the length, so both give npos; 3
  // moves back to 2, the place of "b".
  static const struct {
    size_t offset;
    size_t adjusted;
  } kCases[] = {
      {0, 0}, {1, 1}, {2, npos}, {3, 2}, {4, npos}, {npos, npos},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.offset);
    size_t offset = c.offset;
    std::wstring wide;
    EXPECT_TRUE(
        UTF8ToWideAndAdjustOffset(utf8.data(), utf8.size(), &wide, &offset));
    EXPECT_EQ(L"a\u00E9b", wide);
    EXPECT_EQ(c.adjusted, offset);
    // The offset is both input and output, so it is reset before the next call.
    offset = c.offset;
    EXPECT_EQ(L"a\u00E9b", UTF8ToWideAndAdjustOffset(utf8, &offset));
    EXPECT_EQ(c.adjusted, offset);

    offset = c.offset;
    EXPECT_EQ(L"a\U0001F600b", UTF16ToWideAndAdjustOffset(utf16, &offset));
    EXPECT_EQ(c.adjusted, offset);
  }
  // A null offset must be accepted and leave the conversion itself unchanged.
  std::wstring wide;
  EXPECT_TRUE(
      UTF8ToWideAndAdjustOffset(utf8.data(), utf8.size(), &wide, nullptr));
}

// Mostly a compile check: a literal must select one overload, through StringPiece for the first
// call and std::string for the second.
TEST(UTFStringConversionsTest, LiteralArguments) {
  EXPECT_EQ(L"ab", UTF8ToWide("ab"));
  EXPECT_EQ(S16(u"ab"), UTF8ToUTF16("ab"));
}

// The byte 0x80 is -128 as a signed char, so it widens to 0xFF80 in 16 bits and 0xFFFFFF80 in 32.
// The expectations hold only where char is signed.
TEST(UTFStringConversionsTest, ASCIIWideningIsSigned) {
  EXPECT_EQ(S16(u"ab"), ASCIIToUTF16("ab"));
  EXPECT_EQ(S16(u"a\xFF80"), ASCIIToUTF16(std::string("a\x80")));
  EXPECT_EQ(L"ab", ASCIIToWide(std::string("ab")));
  EXPECT_EQ(std::wstring({L'a', static_cast<wchar_t>(0xFFFFFF80)}),
            ASCIIToWide("a\x80"));
}

TEST(UTFStringConversionsTest, StreamsAsUTF8) {
  EXPECT_EQ("caf\xC3\xA9", other_namespace::Stream(S16(u"caf\u00E9")));
  // Streaming has no flag to return, so a lead surrogate at the end shows up as the replacement
  // character.
  EXPECT_EQ(std::string("A") + kReplacement,
            other_namespace::Stream(S16(u"A\xD800")));
}

}  // namespace
