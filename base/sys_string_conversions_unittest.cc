/*
 * Runs one sample text through each conversion and back, then checks the edges: empty input, null
 * objects and ill-formed text. The sample is held in three encodings that must stay equivalent,
 * because the round-trip test compares whatever one form produced with all three. Rejection shows
 * as a null string object, or as empty text where a conversion ends in text.
 */
#include "base/sys_string_conversions.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Copies unit by unit, so string16 need not be the same type as std::u16string.
string16 S16(const std::u16string& units) {
  return string16(units.begin(), units.end());
}

// "a", e-acute, euro sign, U+1F600, a zero unit and U+FFFE in each form.
const std::string kUTF8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0\xEF\xBF\xBE",
                        14);
// The lengths are explicit because the text holds a zero unit, where a constructor without a
// length would stop. U+1F600 takes a surrogate pair, so there are 7 units here but 6 in the wide
// form.
const string16 kUTF16 =
    S16(std::u16string(u"a\u00E9\u20AC\U0001F600\0\uFFFE", 7));
const std::wstring kWide(L"a\u00E9\u20AC\U0001F600\0\uFFFE", 6);

TEST(SysStringConversionsTest, RoundTripsThroughEveryEncoding) {
  const PlatformStringRef refs[] = {
      SysUTF8ToCFStringRef(kUTF8), SysUTF16ToCFStringRef(kUTF16),
      SysWideToCFStringRef(kWide), SysUTF8ToNSString(kUTF8),
      SysUTF16ToNSString(kUTF16),  SysWideToNSString(kWide),
  };
  // Each object is read back in every encoding, not just the one it was made from, so the result
  // must not depend on its origin.
  for (const PlatformStringRef& ref : refs) {
    ASSERT_TRUE(ref);
    EXPECT_EQ(kUTF8, SysCFStringRefToUTF8(ref.get()));
    EXPECT_EQ(kUTF16, SysCFStringRefToUTF16(ref.get()));
    EXPECT_EQ(kWide, SysCFStringRefToWide(ref.get()));
    EXPECT_EQ(kUTF8, SysNSStringToUTF8(ref.get()));
    EXPECT_EQ(kUTF16, SysNSStringToUTF16(ref.get()));
    EXPECT_EQ(kWide, SysNSStringToWide(ref.get()));
  }
  EXPECT_EQ(kUTF8, SysWideToUTF8(kWide));
  EXPECT_EQ(kWide, SysUTF8ToWide(kUTF8));
  EXPECT_EQ(kUTF8, SysWideToNativeMB(kWide));
  EXPECT_EQ(kWide, SysNativeMBToWide(kUTF8));
}

TEST(SysStringConversionsTest, EmptyInputGivesTheSharedEmptyString) {
  const PlatformStringRef empty = PlatformString::Empty();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty, SysUTF8ToCFStringRef(""));
  EXPECT_EQ(empty, SysUTF16ToCFStringRef(string16()));
  EXPECT_EQ(empty, SysWideToCFStringRef(L""));
  EXPECT_EQ(empty, SysUTF8ToNSString(""));
  EXPECT_EQ("", SysCFStringRefToUTF8(empty.get()));
  EXPECT_EQ(L"", SysCFStringRefToWide(empty.get()));
  EXPECT_EQ(L"", SysUTF8ToWide(""));
  EXPECT_EQ("", SysWideToUTF8(L""));
}

// Null is what a rejected conversion returns, so accepting it here lets conversions be chained
// without a check between them.
TEST(SysStringConversionsTest, NullGivesEmptyText) {
  EXPECT_EQ("", SysNSStringToUTF8(nullptr));
  EXPECT_EQ(string16(), SysNSStringToUTF16(nullptr));
  EXPECT_EQ(L"", SysNSStringToWide(nullptr));
  EXPECT_EQ("", SysCFStringRefToUTF8(nullptr));
}

TEST(SysStringConversionsTest, IllFormedInputIsRejected) {
  // In order: a lone continuation byte, the same after valid text, an encoded surrogate (U+D800),
  // a euro sign cut short, and an overlong form of "/".
  static const char* const kUTF8Cases[] = {"\x80", "A\x80", "\xED\xA0\x80",
                                           "\xE2\x82", "\xC0\xAF"};
  for (const char* utf8 : kUTF8Cases) {
    SCOPED_TRACE(utf8);
    EXPECT_FALSE(SysUTF8ToNSString(utf8));
    EXPECT_EQ(L"", SysUTF8ToWide(utf8));
  }
  // A low surrogate with no high one before it, then a high one at the end of the text. The first
  // literal is split because the hex escape would otherwise take the "A" as another digit.
  for (const std::u16string& utf16 : {std::u16string(u"\xDC00"
                                                     u"A"),
                                      std::u16string(u"A\xD800")}) {
    EXPECT_FALSE(SysUTF16ToCFStringRef(S16(utf16)));
  }
  // A surrogate, the first value past U+10FFFF, and a unit with all bits set.
  static const wchar_t kWideCases[] = {0xD800, 0x110000, -1};
  for (wchar_t unit : kWideCases) {
    SCOPED_TRACE(static_cast<int>(unit));
    EXPECT_FALSE(SysWideToCFStringRef(std::wstring(1, unit)));
    // The valid "A" before the bad unit is dropped too: the text is rejected as a whole, not cut
    // at the error.
    EXPECT_EQ("", SysWideToUTF8(std::wstring({L'A', unit})));
  }
  // Bytes that are not a whole number of units.
  EXPECT_FALSE(PlatformString::Create("abc", 3, PlatformString::kUTF16LE));
  EXPECT_FALSE(PlatformString::Create("abcde", 5, PlatformString::kUTF32LE));
}

}  // namespace
}  // namespace base
