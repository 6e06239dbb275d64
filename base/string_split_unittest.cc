/*
 * Feeds small literals to the splitters and compares what comes back, often as a whole vector so
 * that count, order and content are checked together. Some vectors start with an old element:
 * functions that append must leave it in front, and functions that clear must drop it. Tables
 * drive the narrow-text cases, while single calls cover wide and 16-bit text, including whitespace
 * outside ASCII.
 */
#include "base/string_split.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::string> Pieces;

// Copies unit by unit through iterators, so u"" literals can be used whatever unit type string16
// is built on.
string16 U16(const std::u16string& s) {
  return string16(s.begin(), s.end());
}

TEST(StringSplitTest, SplitAtCharacter) {
  const struct {
    std::string input;
    Pieces trimmed;
    Pieces untrimmed;
  } cases[] = {
      {"", {""}, {""}},
      {"1. 2 .3", {"1", "2", "3"}, {"1", " 2 ", "3"}},
      {"a..b", {"a", "", "b"}, {"a", "", "b"}},
      {".", {"", ""}, {"", ""}},
      {" \t.\v", {"", ""}, {" \t", "\v"}},
  };
  for (const auto& c : cases) {
    // The old element shows that SplitString appends; it is erased again before the comparison
    // with the table.
    Pieces got = {"kept"};
    SplitString(c.input, '.', &got);
    got.erase(got.begin());
    EXPECT_EQ(c.trimmed, got) << c.input;
    got.clear();
    base::SplitStringDontTrim(c.input, '.', &got);
    EXPECT_EQ(c.untrimmed, got) << c.input;
  }

  std::vector<string16> u16;
  // U+3000 and U+00A0 lie outside ASCII, yet the 16-bit form trims both.
  SplitString(U16(u"a\u3000|\u00A0b"), '|', &u16);
  EXPECT_EQ((std::vector<string16>{U16(u"a"), U16(u"b")}), u16);
  std::vector<std::wstring> wide;
  base::SplitStringDontTrim(std::wstring(L" a|b"), L'|', &wide);
  EXPECT_EQ((std::vector<std::wstring>{L" a", L"b"}), wide);
}

TEST(StringSplitTest, SplitUsingSubstr) {
  const struct {
    std::string input;
    std::string separator;
    Pieces want;
  } cases[] = {
      {"a::b::", "::", {"a", "b", ""}}, {" a :: b ", "::", {"a", "b"}},
      {"a:::b", "::", {"a", ":b"}},     {"ab", "::", {"ab"}},
      {" a::b ", "", {"a::b"}},
  };
  for (const auto& c : cases) {
    Pieces got;
    base::SplitStringUsingSubstr(c.input, c.separator, &got);
    EXPECT_EQ(c.want, got) << c.input << " at " << c.separator;
  }
  std::vector<string16> u16;
  base::SplitStringUsingSubstr(U16(u"x\u00A0--y"), U16(u"--"), &u16);
  EXPECT_EQ((std::vector<string16>{U16(u"x"), U16(u"y")}), u16);
}

TEST(StringSplitTest, TokenizeAndWhitespace) {
  Pieces tokens = {"cleared"};
  EXPECT_EQ(3u, Tokenize(std::string(",a,,b;c;"), std::string(",;"), &tokens));
  EXPECT_EQ((Pieces{"a", "b", "c"}), tokens);
  EXPECT_EQ(0u, Tokenize(std::string(",,"), std::string(","), &tokens));
  EXPECT_TRUE(tokens.empty());
  // With no delimiters nothing can cut the text, so it comes back as one token.
  EXPECT_EQ(1u, Tokenize(std::string("ab"), std::string(), &tokens));

  std::vector<base::StringPiece> pieces;
  const std::string text = "/usr//lib/";
  EXPECT_EQ(2u, Tokenize(base::StringPiece(text), "/", &pieces));
  EXPECT_EQ(base::StringPiece("usr"), pieces[0]);
  // The second token starts at offset 6 of "/usr//lib/" and points into text itself, so text must
  // outlive the pieces.
  EXPECT_EQ(text.data() + 6, pieces[1].data());
  std::vector<string16> u16;
  EXPECT_EQ(2u, Tokenize(U16(u"a b"), U16(u" "), &u16));

  Pieces words = {"kept"};
  SplitStringAlongWhitespace(" a\t\vb\f\r\nc  ", &words);
  EXPECT_EQ((Pieces{"kept", "a", "b", "c"}), words);
  std::vector<std::wstring> wide;
  SplitStringAlongWhitespace(std::wstring(L"x \x3000y"), &wide);
  // Only ASCII whitespace splits here, so U+3000 stays at the front of the second word.
  EXPECT_EQ((std::vector<std::wstring>{L"x", L"\x3000y"}), wide);
}

TEST(StringSplitTest, KeyValues) {
  std::string key = "stale";
  std::vector<std::string> values = {"stale"};
  // The run "==" is skipped as one delimiter, while the later '=' stays in the value.
  EXPECT_TRUE(base::SplitStringIntoKeyValues("k==v=w", '=', &key, &values));
  EXPECT_EQ("k", key);
  EXPECT_EQ((Pieces{"v=w"}), values);
  EXPECT_TRUE(base::SplitStringIntoKeyValues("=v", '=', &key, &values));
  EXPECT_EQ("", key);
  EXPECT_FALSE(base::SplitStringIntoKeyValues("k==", '=', &key, &values));
  EXPECT_EQ("k", key);
  EXPECT_TRUE(values.empty());
  // The key still holds "k" from the call before, so the empty result proves that it was cleared.
  EXPECT_FALSE(base::SplitStringIntoKeyValues("k", '=', &key, &values));
  EXPECT_EQ("", key);

  std::vector<std::pair<std::string, std::string>> pairs = {{"x", "y"}};
  // " b=2" loses its space, the empty piece between the commas is skipped, and "c" turns the
  // result false but still gives a pair.
  EXPECT_FALSE(
      base::SplitStringIntoKeyValuePairs("a=1, b=2,,c", '=', ',', &pairs));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a", "1"}, {"b", "2"}, {"c", ""}};
  EXPECT_EQ(want, pairs);
  EXPECT_TRUE(base::SplitStringIntoKeyValuePairs("a=1;b==2", '=', ';', &pairs));
  EXPECT_EQ(2u, pairs.size());
  EXPECT_EQ("2", pairs[1].second);
}

}  // namespace
