#include "base/string_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

string16 U16(const std::u16string& s) {
  return string16(s.begin(), s.end());
}

TEST(StringUtilTest, IsStringUTF8) {
  const struct {
    std::string bytes;
    bool want;
  } cases[] = {
      {"", true},
      {"plain", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA9", true},           // U+00E9
      {"\xEE\x80\x80", true},       // U+E000
      {"\xEF\xB7\xB0", true},       // U+FDF0
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xEF\xBF\xBE", false},      // U+FFFE
      {"\xEF\xBF\xBF", false},      // U+FFFF
      {"\xEF\xB7\x90", false},      // U+FDD0
      {"\xEF\xB7\xAF", false},      // U+FDEF
      {"\xF0\x9F\xBF\xBE", false},  // U+1FFFE
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xC0\x80", false},          // overlong zero
      {"\xE0\x80\xAF", false},      // overlong slash
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"a\x80", false},             // lone continuation byte
      {"\xC3", false},              // cut sequence
      {"\xFE", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, IsStringUTF8(c.bytes)) << testing::PrintToString(c.bytes);
}

TEST(StringUtilTest, CharacterClassPredicates) {
  EXPECT_TRUE(IsStringASCII(base::StringPiece("")));
  EXPECT_TRUE(IsStringASCII(base::StringPiece("\x7F")));
  EXPECT_FALSE(IsStringASCII(base::StringPiece("\x80")));
  EXPECT_FALSE(IsStringASCII(std::wstring(1, L'\xE9')));
  EXPECT_FALSE(IsStringASCII(std::wstring(1, static_cast<wchar_t>(-1))));
  EXPECT_FALSE(IsStringASCII(string16(1, 0x80)));

  EXPECT_TRUE(IsString8Bit(std::wstring(1, L'\xFF')));
  EXPECT_TRUE(IsString8Bit(std::wstring(1, static_cast<wchar_t>(-1))));
  EXPECT_FALSE(IsString8Bit(std::wstring(1, L'\x100')));

  EXPECT_TRUE(ContainsOnlyWhitespaceASCII(" \r\n\t"));
  EXPECT_FALSE(ContainsOnlyWhitespaceASCII("\v"));
  EXPECT_FALSE(ContainsOnlyWhitespaceASCII("\f"));
  EXPECT_TRUE(ContainsOnlyWhitespace(U16(u"\u3000\u00A0 ")));
  EXPECT_TRUE(ContainsOnlyWhitespace(string16(1, 0)));
  EXPECT_FALSE(ContainsOnlyWhitespace(U16(u" x")));

  EXPECT_TRUE(ContainsOnlyChars("", "ab"));
  EXPECT_TRUE(ContainsOnlyChars("abba", "ab"));
  EXPECT_FALSE(ContainsOnlyChars("abc", "ab"));
  EXPECT_FALSE(ContainsOnlyChars(std::wstring(L"a"), std::wstring()));
  EXPECT_TRUE(ContainsOnlyChars(U16(u"\u00E9"), U16(u"x\u00E9")));
}

TEST(StringUtilTest, PrefixAndSuffix) {
  EXPECT_TRUE(StartsWithASCII("Lumora.log", "lumora", false));
  EXPECT_FALSE(StartsWithASCII("Lumora.log", "lumora", true));
  EXPECT_TRUE(StartsWithASCII("abc", "", true));
  EXPECT_FALSE(StartsWithASCII("ab", "abc", false));
  // Case folding is ASCII only, and a zero byte does not end the comparison.
  EXPECT_FALSE(StartsWithASCII("\xC3\xA9", "\xC3\x89", false));
  EXPECT_FALSE(
      StartsWithASCII(std::string("a\0b", 3), std::string("a\0c", 3), false));

  EXPECT_TRUE(StartsWith(std::wstring(L"ABc"), std::wstring(L"ab"), false));
  EXPECT_FALSE(StartsWith(std::wstring(L"ABc"), std::wstring(L"ab"), true));
  EXPECT_TRUE(StartsWith(U16(u"ABc"), U16(u"aB"), false));
  EXPECT_FALSE(StartsWith(U16(u"a"), U16(u"ab"), false));

  EXPECT_TRUE(EndsWith(std::string("x.JPG"), std::string(".jpg"), false));
  EXPECT_FALSE(EndsWith(std::string("x.JPG"), std::string(".jpg"), true));
  EXPECT_FALSE(EndsWith(std::string("g"), std::string(".jpg"), false));
  EXPECT_TRUE(EndsWith(std::wstring(L"abc"), std::wstring(L"bc"), true));
  EXPECT_TRUE(EndsWith(U16(u"abC"), U16(u"Bc"), false));
  EXPECT_TRUE(EndsWith(U16(u"abc"), string16(), true));

  EXPECT_TRUE(LowerCaseEqualsASCII(std::string("JPeg"), "jpeg"));
  EXPECT_FALSE(LowerCaseEqualsASCII(std::string("JPeg"), "jpe"));
  EXPECT_FALSE(LowerCaseEqualsASCII(std::string("JPe"), "jpeg"));
  EXPECT_TRUE(LowerCaseEqualsASCII(std::wstring(L"PnG"), "png"));
  const string16 u = U16(u"xGIFx");
  EXPECT_TRUE(LowerCaseEqualsASCII(u.begin() + 1, u.end() - 1, "gif"));
  EXPECT_TRUE(EqualsASCII(U16(u"abc"), "abc"));
  EXPECT_FALSE(EqualsASCII(U16(u"abc"), "ab"));
  EXPECT_FALSE(EqualsASCII(U16(u"\u00E9"), "\xE9"));
}

TEST(StringUtilTest, NarrowingAndHex) {
  EXPECT_EQ("ab", WideToASCII(L"ab"));
  EXPECT_EQ("ab", UTF16ToASCII(U16(u"ab")));
  std::string latin1 = "stale";
  EXPECT_TRUE(WideToLatin1(L"a\xE9", &latin1));
  EXPECT_EQ("a\xE9", latin1);
  EXPECT_FALSE(WideToLatin1(L"a\x100", &latin1));
  EXPECT_TRUE(latin1.empty());

  const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ("000FA5FF", HexEncode(bytes, sizeof(bytes)));
  EXPECT_EQ("", HexEncode(bytes, 0));
}

TEST(StringUtilTest, TrimWhitespace) {
  const struct {
    std::string input;
    TrimPositions positions;
    std::string want;
    TrimPositions trimmed;
  } cases[] = {
      {"  a b \t", TRIM_ALL, "a b", TRIM_ALL},
      {"  a b \t", TRIM_LEADING, "a b \t", TRIM_LEADING},
      {"  a b \t", TRIM_TRAILING, "  a b", TRIM_TRAILING},
      {"\v\fa\r\n", TRIM_ALL, "a", TRIM_ALL},
      {"a", TRIM_ALL, "a", TRIM_NONE},
      {"   ", TRIM_ALL, "", TRIM_ALL},
      {"   ", TRIM_TRAILING, "", TRIM_TRAILING},
      {"", TRIM_ALL, "", TRIM_NONE},
      {"  a", TRIM_NONE, "  a", TRIM_NONE},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(c.trimmed, TrimWhitespaceASCII(c.input, c.positions, &out))
        << c.input;
    EXPECT_EQ(c.want, out) << c.input;
    std::string in_place = c.input;
    EXPECT_EQ(c.trimmed, TrimWhitespace(in_place, c.positions, &in_place));
    EXPECT_EQ(c.want, in_place);
  }

  string16 u16;
  EXPECT_EQ(TRIM_ALL, TrimWhitespace(U16(u"\u3000a\u00A0"), TRIM_ALL, &u16));
  EXPECT_EQ(U16(u"a"), u16);
  std::wstring wide;
  EXPECT_EQ(TRIM_TRAILING,
            TrimWhitespace(std::wstring(L"a\x2029"), TRIM_ALL, &wide));
  EXPECT_EQ(L"a", wide);
  // Only ASCII whitespace counts for bytes.
  std::string bytes;
  EXPECT_EQ(TRIM_NONE, TrimWhitespace(std::string("\xA0z"), TRIM_ALL, &bytes));
}

TEST(StringUtilTest, TrimString) {
  std::string out;
  EXPECT_TRUE(TrimString("--a-b--", "-", &out));
  EXPECT_EQ("a-b", out);
  EXPECT_FALSE(TrimString("a-b", "-", &out));
  EXPECT_EQ("a-b", out);
  std::wstring wide;
  EXPECT_TRUE(TrimString(std::wstring(L"xyaxy"), L"yx", &wide));
  EXPECT_EQ(L"a", wide);
  string16 u16;
  const char16 dots[] = {'.', 0};
  EXPECT_TRUE(TrimString(U16(u"..."), dots, &u16));
  EXPECT_TRUE(u16.empty());
}

TEST(StringUtilTest, JoinString) {
  EXPECT_EQ("", JoinString(std::vector<std::string>(), ','));
  EXPECT_EQ("a", JoinString(std::vector<std::string>{"a"}, ','));
  EXPECT_EQ("a,,b", JoinString(std::vector<std::string>{"a", "", "b"}, ','));
  EXPECT_EQ(L"a b", JoinString(std::vector<std::wstring>{L"a", L"b"}, L' '));
  EXPECT_EQ(U16(u"a/b"),
            JoinString(std::vector<string16>{U16(u"a"), U16(u"b")}, '/'));
}

TEST(StringUtilTest, EmptyStringsAreShared) {
  EXPECT_TRUE(EmptyString().empty());
  EXPECT_TRUE(EmptyWString().empty());
  EXPECT_TRUE(EmptyString16().empty());
  EXPECT_EQ(&EmptyString(), &EmptyString());
}

}  // namespace
