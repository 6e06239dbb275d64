/*
 * Checks key lookup, named tables and placeholder filling. The tables belong to the process, so
 * the tests that set them empty them again before they end.
 */
#include "platform/localized/localized.h"

#include "gtest/gtest.h"

namespace localized {
namespace {

TEST(LocalizedTest, TableWithKeyAsFallback) {
  SetTable({{"Update available", "Version %@ is available"}});
  EXPECT_EQ(Text("Update available"), "Version %@ is available");
  EXPECT_EQ(Text("Later"), "Later");
  SetTable({});
  EXPECT_EQ(Text("Update available"), "Update available");
}

TEST(LocalizedTest, NamedTablesWithTheirOwnDefaults) {
  SetTable("Sockets", {{"Canceled", "Stopped"}});
  EXPECT_EQ("Stopped", TextIn("Sockets", "Canceled", "Connection canceled"));
  EXPECT_EQ("dflt", TextIn("Sockets", "Other", "dflt"));
  // A missing table gives the default, just as a missing key does.
  EXPECT_EQ("dflt", TextIn("NoSuchTable", "Canceled", "dflt"));
  // Text reads the default table only, so the entry in "Sockets" does not show here.
  EXPECT_EQ("Canceled", Text("Canceled"));
  SetTable("Sockets", {});
}

// In the second case the value itself holds "%@", which must not be filled again.
TEST(LocalizedTest, FillSubstitutesWithoutReadingFormats) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  } cases[] = {
      {"Device name: %@", "Pat's phone", "Device name: Pat's phone"},
      {"Device name: %@", "%@%n%s", "Device name: %@%n%s"},
      {"%d%% of %@ and %@", "x", "%d%% of x and %@"},
      {"no placeholder", "x", "no placeholder"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fill(c.format, c.value), c.expected) << c.format;
}

}  // namespace
}  // namespace localized
