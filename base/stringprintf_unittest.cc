#include "base/stringprintf.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// 1023 fits the stack buffer with its terminator, 1024 needs the second pass
// sized from the first result, and 100000 makes the wide form grow by
// doubling, since vswprintf does not report the length it needs.
TEST(StringPrintfTest, LongTextsComeBackWhole) {
  for (size_t length : {0u, 1u, 1023u, 1024u, 1025u, 100000u}) {
    SCOPED_TRACE(length);
    const std::string narrow(length, 'x');
    EXPECT_EQ(narrow, StringPrintf("%s", narrow.c_str()));
    const std::wstring wide(length, L'x');
    EXPECT_EQ(wide, StringPrintf(L"%ls", wide.c_str()));
  }
}

TEST(StringPrintfTest, EncodingErrorsLeaveTheDestinationUnchanged) {
  // A wide format cannot take a non-ASCII byte in %s, nor a narrow one a
  // wide character outside the C locale.
  EXPECT_EQ(L"", StringPrintf(L"%s", "caf\xC3\xA9"));
  EXPECT_EQ("", StringPrintf("%ls", L"\x00E9"));

  std::string narrow = "kept";
  StringAppendF(&narrow, "%ls", L"\x00E9");
  EXPECT_EQ("kept", narrow);
  std::wstring wide = L"kept";
  StringAppendF(&wide, L"%s", "\xC3\xA9");
  EXPECT_EQ(L"kept", wide);
}

TEST(StringPrintfTest, AppendAndReplace) {
  std::string narrow = "a";
  StringAppendF(&narrow, "%d-%s", 7, "b");
  EXPECT_EQ("a7-b", narrow);
  EXPECT_EQ("x", SStringPrintf(&narrow, "%c", 'x'));
  EXPECT_EQ("x", narrow);

  std::wstring wide = L"a";
  StringAppendF(&wide, L"%d-%ls", 7, L"b");
  EXPECT_EQ(L"a7-b", wide);
  EXPECT_EQ(L"x", SStringPrintf(&wide, L"%lc", L'x'));
}

TEST(StringPrintfTest, BoundedFormatting) {
  char buffer[4];
  EXPECT_EQ(6, base::snprintf(buffer, sizeof(buffer), "%d", 123456));
  EXPECT_STREQ("123", buffer);
}

}  // namespace
}  // namespace base
