/*
 * Runs the string functions on fixed inputs and compares the results with literal expectations.
 * Larger groups keep their cases in a local table, and a loop checks row after row; since EXPECT
 * macros do not stop a test, one bad row does not hide the next, and the streamed text tells which
 * row failed. Output strings often start as "stale", so a function that forgets to write its
 * result is caught. The tests share only the U16 helper and keep no state between them, so they
 * can run in any order.
 */
#include "base/string_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies unit by unit, so a surrogate pair in a u"" literal stays two units. Going through
// iterators works whether or not string16 is the same type as std::u16string.
string16 U16(const std::u16string& s) {
  return string16(s.begin(), s.end());
}

// Rows sit on both sides of the limits: U+FDEF is the last non-character of its block and U+FDF0
// the next valid code point, while ED A0 80 would decode to U+D800, the first surrogate. The row
// with a zero byte passes its length, because building a std::string from a bare literal would
// stop at that zero.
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
  // All bits set is -1 where wchar_t is signed, so a plain "at most 127" test on the signed value
  // would wrongly accept it.
  EXPECT_FALSE(IsStringASCII(std::wstring(1, static_cast<wchar_t>(-1))));
  EXPECT_FALSE(IsStringASCII(string16(1, 0x80)));

  EXPECT_TRUE(IsString8Bit(std::wstring(1, L'\xFF')));
  // The same unit that fails the ASCII test passes here, because -1 taken as a signed value is not
  // above 255.
  EXPECT_TRUE(IsString8Bit(std::wstring(1, static_cast<wchar_t>(-1))));
  EXPECT_FALSE(IsString8Bit(std::wstring(1, L'\x100')));

  EXPECT_TRUE(ContainsOnlyWhitespaceASCII(" \r\n\t"));
  // Vertical tab and form feed belong to kWhitespaceASCII, yet this predicate accepts only four
  // characters. The two sets must not be merged.
  EXPECT_FALSE(ContainsOnlyWhitespaceASCII("\v"));
  EXPECT_FALSE(ContainsOnlyWhitespaceASCII("\f"));
  EXPECT_TRUE(ContainsOnlyWhitespace(U16(u"\u3000\u00A0 ")));
  EXPECT_TRUE(ContainsOnlyWhitespace(string16(1, 0)));
  EXPECT_FALSE(ContainsOnlyWhitespace(U16(u" x")));

  EXPECT_TRUE(ContainsOnlyChars("", "ab"));
  EXPECT_TRUE(ContainsOnlyChars("abba", "ab"));
  EXPECT_FALSE(ContainsOnlyChars("abc", "ab"));
  // With an empty set no unit can be allowed, so any non-empty input fails, while empty input
  // passes whatever the set.
  EXPECT_FALSE(ContainsOnlyChars(std::wstring(L"a"), std::wstring()));
  EXPECT_TRUE(ContainsOnlyChars(U16(u"\u00E9"), U16(u"x\u00E9")));
}

TEST(StringUtilTest, PrefixAndSuffix) {
  EXPECT_TRUE(StartsWithASCII("Lumora.log", "lumora", false));
  EXPECT_FALSE(StartsWithASCII("Lumora.log", "lumora", true));
  EXPECT_TRUE(StartsWithASCII("abc", "", true));
  // A search text longer than the string gives false, even though "ab" agrees as far as it goes.
  EXPECT_FALSE(StartsWithASCII("ab", "abc", false));
  // Case folding is ASCII only, and a zero byte does not end the comparison.
  EXPECT_FALSE(StartsWithASCII("\xC3\xA9", "\xC3\x89", false));
  // The explicit length 3 keeps the byte after the zero. A comparison that stopped at the zero
  // would see "a" on both sides and report a match.
  EXPECT_FALSE(
      StartsWithASCII(std::string("a\0b", 3), std::string("a\0c", 3), false));

  EXPECT_TRUE(StartsWith(std::wstring(L"ABc"), std::wstring(L"ab"), false));
  EXPECT_FALSE(StartsWith(std::wstring(L"ABc"), std::wstring(L"ab"), true));
  EXPECT_TRUE(StartsWith(U16(u"ABc"), U16(u"aB"), false));
  EXPECT_FALSE(StartsWith(U16(u"a"), U16(u"ab"), false));

  EXPECT_TRUE(EndsWith(std::string("x.JPG"), std::string(".jpg"), false));
  EXPECT_FALSE(EndsWith(std::string("x.JPG"), std::string(".jpg"), true));
  // The suffix is longer than the string. Computing the start as 1 - 4 in an unsigned type would
  // wrap around, so the lengths have to be compared first.
  EXPECT_FALSE(EndsWith(std::string("g"), std::string(".jpg"), false));
  EXPECT_TRUE(EndsWith(std::wstring(L"abc"), std::wstring(L"bc"), true));
  EXPECT_TRUE(EndsWith(U16(u"abC"), U16(u"Bc"), false));
  EXPECT_TRUE(EndsWith(U16(u"abc"), string16(), true));

  EXPECT_TRUE(LowerCaseEqualsASCII(std::string("JPeg"), "jpeg"));
  // This line and the next cover a length mismatch in each direction: first the input has a unit
  // left over, then the ASCII text does.
  EXPECT_FALSE(LowerCaseEqualsASCII(std::string("JPeg"), "jpe"));
  EXPECT_FALSE(LowerCaseEqualsASCII(std::string("JPe"), "jpeg"));
  EXPECT_TRUE(LowerCaseEqualsASCII(std::wstring(L"PnG"), "png"));
  const string16 u = U16(u"xGIFx");
  // Both iterators must come from one object, hence the named u; calling U16 twice would give
  // iterators into two different temporaries. The range leaves out the outer "x" units, so the
  // comparison must stop at a_end and not at the end of the string.
  EXPECT_TRUE(LowerCaseEqualsASCII(u.begin() + 1, u.end() - 1, "gif"));
  EXPECT_TRUE(EqualsASCII(U16(u"abc"), "abc"));
  EXPECT_FALSE(EqualsASCII(U16(u"abc"), "ab"));
  // A unit of 0xE9 is expected not to equal the byte 0xE9, so only ASCII text can match here.
  EXPECT_FALSE(EqualsASCII(U16(u"\u00E9"), "\xE9"));
}

TEST(StringUtilTest, NarrowingAndHex) {
  EXPECT_EQ("ab", WideToASCII(L"ab"));
  EXPECT_EQ("ab", UTF16ToASCII(U16(u"ab")));
  std::string latin1 = "stale";
  EXPECT_TRUE(WideToLatin1(L"a\xE9", &latin1));
  EXPECT_EQ("a\xE9", latin1);
  // The "a" would fit and latin1 still holds the previous result, so the check below proves that a
  // failure leaves neither a partial nor an old text.
  EXPECT_FALSE(WideToLatin1(L"a\x100", &latin1));
  EXPECT_TRUE(latin1.empty());

  // 0x0F must give "0F" with its leading zero, and 0xA5 gives "A5", which shows that the high
  // nibble comes first.
  const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ("000FA5FF", HexEncode(bytes, sizeof(bytes)));
  EXPECT_EQ("", HexEncode(bytes, 0));
}

// The trimmed column is the return value. It names the ends where something was removed, not the
// ends asked for: "a" with TRIM_ALL gives TRIM_NONE. Input of three spaces has no text to tell the
// ends apart, so it returns the ends asked, whereas the empty string had nothing to remove and
// returns TRIM_NONE.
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
    // Passes the same string as input and output, which must give the same result as separate
    // strings. This pass also goes through the std::string overload of TrimWhitespace, so both
    // byte forms are held to one table.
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
  // The set is unordered: "yx" strips "xy" from both ends, and trimming stops at the first unit
  // outside the set.
  EXPECT_TRUE(TrimString(std::wstring(L"xyaxy"), L"yx", &wide));
  EXPECT_EQ(L"a", wide);
  string16 u16;
  // No length is passed, so the set has to end with a zero unit.
  const char16 dots[] = {'.', 0};
  EXPECT_TRUE(TrimString(U16(u"..."), dots, &u16));
  EXPECT_TRUE(u16.empty());
}

TEST(StringUtilTest, JoinString) {
  EXPECT_EQ("", JoinString(std::vector<std::string>(), ','));
  EXPECT_EQ("a", JoinString(std::vector<std::string>{"a"}, ','));
  // An empty part still gets its separators, so three parts always give two commas. An empty list
  // gives an empty string.
  EXPECT_EQ("a,,b", JoinString(std::vector<std::string>{"a", "", "b"}, ','));
  EXPECT_EQ(L"a b", JoinString(std::vector<std::wstring>{L"a", L"b"}, L' '));
  EXPECT_EQ(U16(u"a/b"),
            JoinString(std::vector<string16>{U16(u"a"), U16(u"b")}, '/'));
}

TEST(StringUtilTest, EmptyStringsAreShared) {
  EXPECT_TRUE(EmptyString().empty());
  EXPECT_TRUE(EmptyWString().empty());
  EXPECT_TRUE(EmptyString16().empty());
  // Compares addresses, not contents: repeated calls must return one lasting object, or callers
  // that keep the reference would be left with a dangling one.
  EXPECT_EQ(&EmptyString(), &EmptyString());
}

// In "  a \n b  " the middle run is space, line feed, space. With trim_line_breaks it vanishes and
// gives "ab", otherwise it shrinks to one space and gives "a b". The zero byte in "a\0b" counts as
// whitespace, which is why that row expects "a b".
TEST(StringUtilTest, CollapseWhitespace) {
  const struct {
    std::string input;
    bool trim_line_breaks;
    std::string want;
  } cases[] = {
      {"  a \n b  ", true, "ab"},
      {"  a \n b  ", false, "a b"},
      {"a\t\vb", true, "a b"},
      {"a\r\n", true, "a"},
      {"\n\na", true, "a"},
      {"   ", false, ""},
      {"", true, ""},
      {std::string("a\0b", 3), false, "a b"},
      {"\xC2\xA0x", false, "\xC2\xA0x"},  // Non-ASCII bytes are kept.
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, CollapseWhitespaceASCII(c.input, c.trim_line_breaks))
        << testing::PrintToString(c.input);
    // Each char is converted by value. Where char is signed, the byte 0xA0 becomes a negative
    // wchar_t and not U+00A0, so the wide form keeps it just as the byte form does, and one table
    // serves both.
    const std::wstring wide(c.input.begin(), c.input.end());
    const std::wstring wide_want(c.want.begin(), c.want.end());
    EXPECT_EQ(wide_want, CollapseWhitespace(wide, c.trim_line_breaks))
        << testing::PrintToString(c.input);
  }
  EXPECT_EQ(U16(u"a b"),
            CollapseWhitespace(U16(u"\u3000a\u00A0\u2028b"), false));
  // U+3000 and the line feed form a single run, and one line feed anywhere in it is enough to
  // remove the whole run.
  EXPECT_EQ(U16(u"ab"), CollapseWhitespace(U16(u"a\u3000\nb"), true));
}

TEST(StringUtilTest, RemoveChars) {
  std::string out;
  EXPECT_TRUE(RemoveChars("a-b_c-", "-_", &out));
  EXPECT_EQ("abc", out);
  EXPECT_FALSE(RemoveChars("abc", "-", &out));
  EXPECT_EQ("abc", out);
  std::wstring wide = L"x.y";
  // Input and output are the same string, so the function may not clear its output before it has
  // read the input.
  EXPECT_TRUE(RemoveChars(wide, L".", &wide));
  EXPECT_EQ(L"xy", wide);
  string16 u16;
  const char16 remove[] = {0x00E9, 0};
  EXPECT_TRUE(RemoveChars(U16(u"\u00E9t\u00E9"), remove, &u16));
  EXPECT_EQ(U16(u"t"), u16);
}

// "aaa" with "a" to "aa" ends at six letters, which shows that inserted text is not searched
// again. From offset 1, the "ab" at 0 is skipped and only the one at 2 is replaced, giving "abx".
// Offsets at the length (4) or far past it (npos) change nothing and must not throw.
TEST(StringUtilTest, ReplaceSubstrings) {
  const struct {
    std::string input;
    size_t start;
    std::string find;
    std::string replace;
    bool all;
    std::string want;
  } cases[] = {
      {"aaa", 0, "a", "aa", true, "aaaaaa"},
      {"abab", 1, "ab", "x", true, "abx"},
      {"abab", 0, "ab", "x", false, "xab"},
      {"abab", 0, "ab", "", true, ""},
      {"abab", 4, "ab", "x", true, "abab"},
      {"abab", std::string::npos, "ab", "x", true, "abab"},
      {"abab", 0, "", "x", true, "abab"},
      {"abab", 0, "", "x", false, "abab"},
  };
  for (const auto& c : cases) {
    std::string s = c.input;
    if (c.all)
      ReplaceSubstringsAfterOffset(&s, c.start, c.find, c.replace);
    else
      ReplaceFirstSubstringAfterOffset(&s, c.start, c.find, c.replace);
    EXPECT_EQ(c.want, s) << c.input << " " << c.find << " from " << c.start;
  }
  string16 u16 = U16(u"\u00E9-\u00E9");
  ReplaceSubstringsAfterOffset(&u16, 0, U16(u"\u00E9"), U16(u"e"));
  EXPECT_EQ(U16(u"e-e"), u16);
  // Works on "e-e", the result of the call above; offset 1 passes over the first "e", so only the
  // last one changes.
  ReplaceFirstSubstringAfterOffset(&u16, 1, U16(u"e"), U16(u"E"));
  EXPECT_EQ(U16(u"e-E"), u16);
}

// In "$3$0$a." the first placeholder has no substitution, and "$0" and "$a" are not placeholders
// but still vanish together with the character after the dollar sign, leaving only the full stop.
TEST(StringUtilTest, ReplaceStringPlaceholders) {
  const std::vector<std::string> subst = {"tea", "more"};
  const struct {
    const char* format;
    const char* want;
  } cases[] = {
      {"$1 costs $$5 $2", "tea costs $5 more"},
      {"trailing $", "trailing "},
      {"$$$", "$$"},
      {"$3$0$a.", "."},
      {"$2$1", "moretea"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, ReplaceStringPlaceholders(c.format, subst, nullptr))
        << c.format;

  // The 42 must survive, because positions are appended to what the vector already holds. In "tea
  // and tea more" the two "$1" texts start at 0 and 8 and "$2" at 12.
  std::vector<size_t> offsets = {42};
  EXPECT_EQ("tea and tea more",
            ReplaceStringPlaceholders("$1 and $1 $2", subst, &offsets));
  // Ordered by placeholder; the later $1 comes first.
  EXPECT_EQ((std::vector<size_t>{42, 8, 0, 12}), offsets);

  const std::vector<string16> subst16 = {U16(u"\u00E9")};
  // Without this, the positions of the previous call would stay in front of the new one.
  offsets.clear();
  EXPECT_EQ(U16(u"[\u00E9]"),
            ReplaceStringPlaceholders(U16(u"[$1]"), subst16, &offsets));
  EXPECT_EQ((std::vector<size_t>{1}), offsets);

  // 99 is no position that either format can yield, so it shows whether offset was written: "hi
  // $1" sets it to 3, and "none" must leave it alone.
  size_t offset = 99;
  EXPECT_EQ(U16(u"hi you"),
            ReplaceStringPlaceholders(U16(u"hi $1"), U16(u"you"), &offset));
  EXPECT_EQ(3u, offset);
  offset = 99;
  EXPECT_EQ(U16(u"none"),
            ReplaceStringPlaceholders(U16(u"none"), U16(u"you"), &offset));
  EXPECT_EQ(99u, offset);
}

// The input has 8 characters. Limits up to 2 simply cut it, 3 and 4 leave room for one and two
// dots, and from 5 on there are three. The rest is shared between both ends with the odd character
// going to the front: 6 leaves 3, so "ab" and "h".
TEST(StringUtilTest, ElideString) {
  const struct {
    int max_len;
    const wchar_t* want;
    bool elided;
  } cases[] = {
      {-1, L"", true},         {0, L"", true},          {1, L"a", true},
      {2, L"ab", true},        {3, L"a.h", true},       {4, L"a..h", true},
      {5, L"a...h", true},     {6, L"ab...h", true},    {7, L"ab...gh", true},
      {8, L"abcdefgh", false}, {9, L"abcdefgh", false},
  };
  for (const auto& c : cases) {
    std::wstring out = L"stale";
    EXPECT_EQ(c.elided, ElideString(L"abcdefgh", c.max_len, &out)) << c.max_len;
    EXPECT_EQ(c.want, out) << c.max_len;
  }
}

// A limit of 2 falls inside the two-byte character after "a", so the whole character goes and the
// result is shorter than the limit. When no valid character is found, as in "\xFF\xFF", the result
// is empty.
TEST(StringUtilTest, TruncateUTF8ToByteSize) {
  const struct {
    std::string input;
    size_t byte_size;
    std::string want;
  } cases[] = {
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"a\xC3\xA9", 9, "a\xC3\xA9"},
      {"a\xF0\x9F\x98\x80", 4, "a"},
      {"a\xF0\x9F\x98\x80", 5, "a\xF0\x9F\x98\x80"},
      {"a\xEF\xBF\xBE", 4, "a"},  // A non-character does not end a text.
      {"\xFF\xFF", 2, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    TruncateUTF8ToByteSize(c.input, c.byte_size, &out);
    EXPECT_EQ(c.want, out) << testing::PrintToString(c.input) << " to "
                           << c.byte_size;
  }
}

// The last two rows mark the depth limit: "a*b*...*q" has 16 stars and matches, while the same
// shape up to "r" has 17 and fails although the text fits the pattern. "ab" matches both "a?b",
// where "?" takes nothing, and "a?", where it takes the "b".
TEST(StringUtilTest, MatchPattern) {
  const struct {
    std::string eval;
    std::string pattern;
    bool want;
  } cases[] = {
      {"Lumora-iPhone-2011.03.03-14.05.09.log", "Lumora-iPhone-*.log", true},
      {"Lumora-iPhone-2011.log.gz", "Lumora-iPhone-*.log", false},
      {"ab", "a?b", true},
      {"ab", "a?", true},
      {"ab", "?", false},
      {"abc", "a?", false},
      {"a", "a*", true},
      {"", "*?*", true},
      {"", "", true},
      {"a", "", false},
      {"*", "\\*", true},
      {"x", "\\*", false},
      {"a\\", "a\\\\", true},
      {"\xC3\xA9x", "?x", true},  // "?" takes a whole character.
      {"\xFF", "\xFF", false},    // Malformed bytes never match.
      {"\xFF", "*", true},
      {"abcdefghijklmnopq", "a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q", true},
      {"abcdefghijklmnopqr", "a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, MatchPattern(c.eval, c.pattern))
        << testing::PrintToString(c.eval) << " ~ " << c.pattern;
    // The ASCII rows must give the same in the 16-bit form.
    if (IsStringASCII(c.eval) && IsStringASCII(c.pattern)) {
      // Widening byte by byte is right only for ASCII; the bytes of a multi-byte UTF-8 character
      // would become several unrelated units.
      const string16 eval16(c.eval.begin(), c.eval.end());
      const string16 pattern16(c.pattern.begin(), c.pattern.end());
      EXPECT_EQ(c.want, MatchPattern(eval16, pattern16)) << c.eval;
    }
  }
  // The emoji is two UTF-16 units, yet a single "?" has to take both, since matching goes by
  // character.
  EXPECT_TRUE(MatchPattern(U16(u"x\U0001F600y"), U16(u"x?y")));
  EXPECT_TRUE(MatchPattern(U16(u"\U0001F600"), U16(u"\U0001F600*")));
  EXPECT_FALSE(MatchPattern(U16(u"x\U0001F600y"), U16(u"x?\u00E9y")));
}

TEST(StringUtilTest, BoundedCopies) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  // The result is the full length of "hello", not the 3 characters copied; 5 >= 4 tells the caller
  // that the text was cut.
  EXPECT_EQ(5u, base::strlcpy(buf, "hello", sizeof(buf)));
  EXPECT_STREQ("hel", buf);
  buf[0] = 'x';
  // With size 0 there is no room even for the terminator, so the "x" set just before must remain.
  EXPECT_EQ(5u, base::strlcpy(buf, "hello", 0));
  EXPECT_EQ('x', buf[0]);
  EXPECT_EQ(2u, base::strlcpy(buf, "hi", sizeof(buf)));
  EXPECT_STREQ("hi", buf);
  wchar_t wbuf[3];
  // A result equal to the size already means a cut: three characters need four units with the
  // terminator. The size counts units, not bytes.
  EXPECT_EQ(3u, base::wcslcpy(wbuf, L"abc", 3));
  EXPECT_STREQ(L"ab", wbuf);
}

// "%%s" passes because "%%" is consumed as a pair and the "s" is plain text. "%hs" fails since
// only the l modifier makes s portable, and "%ld %s" shows that scanning goes on after a good
// conversion. A lone "%" at the end is accepted.
TEST(StringUtilTest, IsWprintfFormatPortable) {
  const struct {
    const wchar_t* format;
    bool want;
  } cases[] = {
      {L"%ls", true}, {L"%d", true},       {L"%-10.3ls", true},
      {L"%lc", true}, {L"%5.2f %%", true}, {L"ends %", true},
      {L"%%s", true}, {L"", true},         {L"%s", false},
      {L"%S", false}, {L"%c", false},      {L"%hs", false},
      {L"%D", false}, {L"%ld %s", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, base::IsWprintfFormatPortable(c.format)) << c.format;
  }
}

}  // namespace
