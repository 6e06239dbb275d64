/*
 * Checks the integer, double and hexadecimal conversions at the edges of their ranges and by
 * reading written text back. Most tests walk a table of input, expected result and expected stored
 * value, with SCOPED_TRACE naming the row, so a new case is usually one more row. Failing inputs
 * have an expected value too, because the parsers write their output even when they return false.
 * One test repeats the double conversions under a comma-decimal locale.
 */
#include "base/string_number_conversions.h"

#include <unistd.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "base/test/scoped_comma_locale.h"
#include "base/utf_string_conversions.h"

namespace base {
namespace {

// The signed minimums are the delicate rows: 2147483648 does not fit an int, so a conversion that
// negated INT_MIN in its own type would overflow.
TEST(StringNumberConversionsTest, IntegersToText) {
  EXPECT_EQ("0", IntToString(0));
  EXPECT_EQ("-2147483648", IntToString(INT_MIN));
  EXPECT_EQ("2147483647", IntToString(INT_MAX));
  EXPECT_EQ("4294967295", UintToString(UINT_MAX));
  EXPECT_EQ("-9223372036854775808", Int64ToString(INT64_MIN));
  EXPECT_EQ("18446744073709551615", Uint64ToString(UINT64_MAX));
  EXPECT_EQ(ASCIIToUTF16("-2147483648"), IntToString16(INT_MIN));
  EXPECT_EQ(ASCIIToUTF16("4294967295"), UintToString16(UINT_MAX));
  EXPECT_EQ(ASCIIToUTF16("-9223372036854775808"), Int64ToString16(INT64_MIN));
  EXPECT_EQ(ASCIIToUTF16("18446744073709551615"), Uint64ToString16(UINT64_MAX));
}

TEST(StringNumberConversionsTest, StringToInt) {
  static const struct {
    const char* input;
    bool valid;
    int output;
  } kCases[] = {
      {"42", true, 42},
      {"+42", true, 42},
      {"-2147483648", true, INT_MIN},
      {"2147483647", true, INT_MAX},
      // long has 64 bits here, so only the 32-bit range check catches these.
      {"2147483648", false, INT_MAX},
      {"-2147483649", false, INT_MIN},
      {"99999999999999999999", false, INT_MAX},
      {" 42", false, 42},
      {"42 ", false, 42},
      {"4 2", false, 4},
      {"", false, 0},
      {"x", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // Starts from a value that no row expects, so a parser that left the output alone would fail;
    // the empty text must store 0.
    int output = 12345;
    EXPECT_EQ(c.valid, StringToInt(c.input, &output));
    EXPECT_EQ(c.output, output);
  }
  int output = 0;
  // The explicit length keeps the embedded zero, so the text is "1", a zero byte and "2". A parser
  // that took the zero for the end of the text would accept it as 1. The literal is split because
  // "\02" would be a single octal escape.
  EXPECT_FALSE(StringToInt(std::string("1\0"
                                       "2",
                                       3),
                           &output));
}

// The third row is one past INT64_MAX, so it must fail and store the clamped maximum. In the last
// two rows the number itself is read and stored, and the text around it causes the failure.
TEST(StringNumberConversionsTest, StringToInt64) {
  static const struct {
    const char* input;
    bool valid;
    int64 output;
  } kCases[] = {
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, INT64_MAX},
      {"\t1", false, 1},
      {"1x", false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    int64 output = 0;
    EXPECT_EQ(c.valid, StringToInt64(c.input, &output));
    EXPECT_EQ(c.output, output);
  }
}

TEST(StringNumberConversionsTest, StringToIntOver16BitText) {
  static const struct {
    std::u16string input;
    bool valid;
    int output;
  } kCases[] = {
      {u"-42", true, -42},
      {u"2147483648", false, INT_MAX},
      {u" 42", false, 42},
      {u"\u00A042", false, 0},
      // U+0664 U+0662, Arabic-Indic digits: not ASCII.
      {u"\u0664\u0662", false, 0},
      {u"42\u00E9", false, 42},
      {std::u16string(u"4\0"
                      u"2",
                      3),
       false, 4},
      {u"", false, 0},
  };
  for (const auto& c : kCases) {
    // Copying by iterators keeps the units after an embedded zero and does not need string16 to be
    // the same type as std::u16string.
    const string16 input(c.input.begin(), c.input.end());
    SCOPED_TRACE(input);
    int output = 12345;
    EXPECT_EQ(c.valid, StringToInt(input, &output));
    EXPECT_EQ(c.output, output);
    int64 output64 = 12345;
    // Both widths agree on these rows except for 2147483648, which overflows an int but fits an
    // int64. The INT_MAX test picks out that row, so a row that overflows 64 bits as well would
    // break this expectation.
    EXPECT_EQ(c.valid || c.output == INT_MAX, StringToInt64(input, &output64));
  }
  int64 output = 0;
  EXPECT_TRUE(StringToInt64(ASCIIToUTF16("-9223372036854775808"), &output));
  EXPECT_EQ(INT64_MIN, output);
}

// The stored int is a 32-bit pattern: "-FFFFFFFF" gives 2^32 - 4294967295 = 1. Values too large
// for 32 bits store the clamped FFFFFFFF, which reads as -1, and a minus sign does not change
// that.
TEST(StringNumberConversionsTest, HexStringToInt) {
  static const struct {
    const char* input;
    bool valid;
    int output;
  } kCases[] = {
      {"0x1F", true, 31},
      {"1f", true, 31},
      {"0X1f", true, 31},
      {"7FFFFFFF", true, INT_MAX},
      {"FFFFFFFF", true, -1},
      {"80000000", true, INT_MIN},
      // A 32-bit strtoul negates modulo 2^32.
      {"-1", true, -1},
      {"-FFFFFFFF", true, 1},
      {"100000000", false, -1},
      {"-100000000", false, -1},
      {"FFFFFFFFFFFFFFFFFF", false, -1},
      {"0x", false, 0},
      {" 1", false, 1},
      {"1g", false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    int output = 12345;
    EXPECT_EQ(c.valid, HexStringToInt(c.input, &output));
    EXPECT_EQ(c.output, output);
  }
}

// The rows fix where the layout changes: 0.0001 stays plain and 1e-5 takes an exponent of at least
// two digits. Size alone does not decide at the upper end, since 1e6 becomes "1e+06" while
// 123456789 stays plain. The sign is kept for zero and infinity but dropped for NaN.
TEST(StringNumberConversionsTest, DoubleToStringLayout) {
  static const struct {
    double input;
    const char* output;
  } kCases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {0.001, ".001"},
      {0.0001, ".0001"},
      {1e-5, "1e-05"},
      {1.25e-5, "1.25e-05"},
      {1.0, "1"},
      {123.456, "123.456"},
      {100000.0, "100000"},
      {123456789.0, "123456789"},
      {1e6, "1e+06"},
      {1.5e300, "1.5e+300"},
      {0.1 + 0.2, ".30000000000000004"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(c.output, DoubleToString(c.input));
  }
}

TEST(StringNumberConversionsTest, DoublesRoundTrip) {
  // The fixed seed makes a failure repeatable. Random bit patterns, unlike random decimal values,
  // spread the cases evenly over the exponents and both signs.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 100000; ++i) {
    const uint64 bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    // Skips infinities and NaNs, about one pattern in 2048; a NaN's bits cannot be recovered from
    // the text "NaN".
    if (!std::isfinite(value))
      continue;
    const std::string text = DoubleToString(value);
    double back = 0;
    // Subnormal values report underflow, yet still read back exactly.
    ASSERT_EQ(std::fpclassify(value) != FP_SUBNORMAL,
              StringToDouble(text, &back))
        << text;
    // Comparing bytes catches a -0 that reads back as 0, which == would accept. The ASSERT forms
    // stop at the first bad value instead of reporting thousands.
    ASSERT_EQ(0, std::memcmp(&value, &back, sizeof(value))) << text;
  }
}

// Overflow and written infinity store the same value but differ in result: "1e400" fails and
// "Infinity" succeeds. "1,5" stops at the comma and stores 1.
TEST(StringNumberConversionsTest, StringToDouble) {
  static const struct {
    const char* input;
    bool valid;
    double output;
  } kCases[] = {
      {"1.5", true, 1.5},        {"+.5", true, 0.5},
      {"-1e-05", true, -1e-5},   {"Infinity", true, HUGE_VAL},
      {"-inf", true, -HUGE_VAL}, {"1e400", false, HUGE_VAL},
      {" 1.5", false, 1.5},      {"1.5 ", false, 1.5},
      {"1,5", false, 1.0},       {"", false, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    double output = -7;
    EXPECT_EQ(c.valid, StringToDouble(c.input, &output));
    EXPECT_EQ(c.output, output);
  }
  double output = 0;
  // NaN is unequal to itself, so it cannot be a table row compared by EXPECT_EQ.
  EXPECT_TRUE(StringToDouble("NaN", &output));
  EXPECT_TRUE(std::isnan(output));
}

// A GUI toolkit may switch LC_NUMERIC to the user's locale; "1.5" must still
// read as one and a half.
TEST(StringNumberConversionsTest, StringToDoubleIgnoresTheLocale) {
  double output = 0;
  bool valid = false;
  double locale_read = 0;
  std::string text;
  {
    test::ScopedCommaLocale comma;
    // GTEST_SKIP returns from the test, so the checks below do not run with the initial values.
    if (!comma.active())
      GTEST_SKIP() << "no de_DE locale could be compiled";
    valid = StringToDouble("1.5", &output);
    // Shows that the comma locale is in force: under the C locale strtod would stop at the comma
    // and give 1, and the test would prove nothing.
    locale_read = std::strtod("1,5", nullptr);
    text = DoubleToString(1.5);
  }
  EXPECT_EQ(1.5, locale_read);
  EXPECT_TRUE(valid);
  EXPECT_EQ(1.5, output);
  EXPECT_EQ("1.5", text);
}

// 0x00 and 0x0A need their leading zero digit, and 0x80 and 0xFF have the top bit set, which would
// go wrong if widened as a signed char.
TEST(StringNumberConversionsTest, HexEncodeReadsBack) {
  const std::vector<uint8> bytes = {0x00, 0x0A, 0x7F, 0x80, 0xFF};
  const std::string hex = base::HexEncode(bytes.data(), bytes.size());
  EXPECT_EQ("000A7F80FF", hex);
  std::vector<uint8> back;
  EXPECT_TRUE(HexStringToBytes(hex, &back));
  EXPECT_EQ(bytes, back);
}

// "abc" appends nothing although "ab" is a good pair, so odd length has to be refused before
// decoding starts. "0a0g" keeps the byte decoded before the bad digit.
TEST(StringNumberConversionsTest, HexStringToBytes) {
  static const struct {
    const char* input;
    bool valid;
    std::vector<uint8> appended;
  } kCases[] = {
      {"0aFF", true, {0x0A, 0xFF}}, {"abc", false, {}}, {"", false, {}},
      {"0a0g", false, {0x0A}},      {"g0", false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // The byte already present shows that decoding appends to the vector and does not replace its
    // contents.
    std::vector<uint8> output = {0x01};
    EXPECT_EQ(c.valid, HexStringToBytes(c.input, &output));
    std::vector<uint8> expected = {0x01};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(expected, output);
  }
}

}  // namespace
}  // namespace base
