/*
 * Table tests for the choice of unit and for the text of sizes and speeds; each formatting row is
 * run through both FormatBytes and FormatSpeed.
 */
#include "base/format_bytes.h"

#include <gtest/gtest.h>

#include "base/utf_string_conversions.h"

namespace {

// Checks both sides of each limit, such as 3071 and 3072, where an off-by-one comparison would
// show.
TEST(FormatBytesTest, DisplayUnits) {
  static const struct {
    int64 bytes;
    DataUnits units;
  } kCases[] = {
      {-1, DATA_UNITS_BYTE},
      {3071, DATA_UNITS_BYTE},
      {3072, DATA_UNITS_KIBIBYTE},
      {2097151, DATA_UNITS_KIBIBYTE},
      {2097152, DATA_UNITS_MEBIBYTE},
      {1073741823, DATA_UNITS_MEBIBYTE},
      {1073741824, DATA_UNITS_GIBIBYTE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.units, GetByteDisplayUnits(c.bytes));
  }
}

// The decimal appears only below 100 units: 1536 / 1024 gives "1.5", while 102400 / 1024 is
// exactly 100 and gives "100". Zero has no decimal in any unit.
TEST(FormatBytesTest, Format) {
  static const struct {
    int64 bytes;
    DataUnits units;
    bool show_units;
    const char* bytes_text;
    const char* speed_text;
  } kCases[] = {
      {0, DATA_UNITS_BYTE, true, "0 B", "0 B/s"},
      {0, DATA_UNITS_KIBIBYTE, true, "0 kB", "0 kB/s"},
      {-1, DATA_UNITS_BYTE, true, "", ""},
      {1536, DATA_UNITS_BYTE, true, "1536 B", "1536 B/s"},
      {1536, DATA_UNITS_KIBIBYTE, true, "1.5 kB", "1.5 kB/s"},
      {1536, DATA_UNITS_KIBIBYTE, false, "1.5", "1.5"},
      {102400, DATA_UNITS_KIBIBYTE, true, "100 kB", "100 kB/s"},
      {1048576000, DATA_UNITS_MEBIBYTE, true, "1000 MB", "1000 MB/s"},
      {1610612736, DATA_UNITS_GIBIBYTE, true, "1.5 GB", "1.5 GB/s"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes_text);
    EXPECT_EQ(ASCIIToUTF16(c.bytes_text),
              FormatBytes(c.bytes, c.units, c.show_units));
    EXPECT_EQ(ASCIIToUTF16(c.speed_text),
              FormatSpeed(c.bytes, c.units, c.show_units));
  }
}

}  // namespace
