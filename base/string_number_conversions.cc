/*
 * Converts integers and doubles to text, and text back to numbers or bytes. Integers of both
 * widths and signs share one digit loop, for 8-bit and 16-bit strings alike. The number parsers
 * run inside a common check that accepts only input consumed to its end, and 16-bit input goes
 * through the same parsers as UTF-8. A failed parse may already have written its output, so
 * callers must go by the returned bool.
 */
#include "base/string_number_conversions.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "base/utf_string_conversions.h"

namespace base {

namespace {

template <typename StringType, typename Int>
StringType IntToStringT(Int value) {
  typedef std::make_unsigned_t<Int> Unsigned;
  // Three digits per byte always suffice, plus the sign.
  typename StringType::value_type buffer[3 * sizeof(Int) + 1];
  auto* const end = std::end(buffer);
  auto* begin = end;
  // The magnitude in unsigned arithmetic, so the most negative value has one.
  const bool negative = value < 0;
  // For the int -2147483648 the subtraction wraps to 2147483648, a magnitude that int itself
  // cannot hold.
  Unsigned magnitude = negative ? Unsigned(0) - static_cast<Unsigned>(value)
                                : static_cast<Unsigned>(value);
  // The body runs once even for 0, which therefore yields "0" and not an empty string.
  do {
    *--begin =
        static_cast<typename StringType::value_type>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative)
    *--begin = '-';
  return StringType(begin, end);
}

// The rules every parser shares. |parse| reads the zero-terminated text,
// stores the output and returns false when the value is out of its range.
template <typename Parse>
bool ParseWholeText(const std::string& input, Parse parse) {
  const char* begin = input.c_str();
  char* end = nullptr;
  // The C parsers set errno on overflow but do not clear it on success, so a value left by earlier
  // code would look like a failure.
  errno = 0;
  const bool in_range = parse(begin, &end);
  // Comparing end with the full size rejects trailing characters and embedded zeros: "12x" stops
  // after two of its three bytes. Leading space needs its own test because the C parsers skip it.
  return in_range && errno == 0 && !input.empty() &&
         end == begin + input.size() &&
         !std::isspace(static_cast<unsigned char>(input[0]));
}

// Built on first use and kept for the life of the process, so that doubles are read with '.' as
// the decimal point whatever locale is set.
locale_t CLocale() {
  static const locale_t c_locale =
      newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// Parses 16-bit text as its UTF-8 form, which has one byte per unit only when
// the text is ASCII.
template <typename Int>
bool String16ToIntT(const string16& input,
                    Int* output,
                    bool (*parse)(const std::string&, Int*)) {
  const std::string utf8 = UTF16ToUTF8(input);
  // The unit 0x00E9 becomes two bytes, so the sizes differ and the text is refused.
  return parse(utf8, output) && utf8.size() == input.size();
}

bool HexDigitToValue(char c, uint8* value) {
  if (c >= '0' && c <= '9')
    *value = static_cast<uint8>(c - '0');
  else if (c >= 'a' && c <= 'f')
    *value = static_cast<uint8>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    *value = static_cast<uint8>(c - 'A' + 10);
  else
    return false;
  return true;
}

}  // namespace

std::string IntToString(int value) {
  return IntToStringT<std::string>(value);
}

std::string UintToString(unsigned int value) {
  return IntToStringT<std::string>(value);
}

std::string Int64ToString(int64 value) {
  return IntToStringT<std::string>(value);
}

std::string Uint64ToString(uint64 value) {
  return IntToStringT<std::string>(value);
}

string16 IntToString16(int value) {
  return IntToStringT<string16>(value);
}

string16 UintToString16(unsigned int value) {
  return IntToStringT<string16>(value);
}

string16 Int64ToString16(int64 value) {
  return IntToStringT<string16>(value);
}

string16 Uint64ToString16(uint64 value) {
  return IntToStringT<string16>(value);
}

std::string DoubleToString(double value) {
  if (std::isnan(value))
    return "NaN";
  std::string result = std::signbit(value) ? "-" : "";
  if (std::isinf(value))
    return result + "Infinity";

  // The shortest round-trip digits, as d[.ddd]e(+|-)XX.
  char buffer[32];
  const char* const end =
      std::to_chars(std::begin(buffer), std::end(buffer), std::fabs(value),
                    std::chars_format::scientific)
          .ptr;
  const std::string_view scientific(buffer, end - buffer);
  const size_t e = scientific.find('e');
  std::string digits(1, scientific[0]);
  // With a single digit, as in "5e+00", there is no point and nothing to append.
  if (e > 1)
    digits.append(scientific.substr(2, e - 2));
  const char* exponent_text = buffer + e + 1;
  // from_chars accepts a minus sign but not a plus.
  if (*exponent_text == '+')
    ++exponent_text;
  int exponent = 0;
  std::from_chars(exponent_text, end, exponent);

  // The value is 0.d1d2...dn times 10 to the power |point|.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  // Picks the layout from point. 0.00001234 has point -4 and stays "1.234e-05", while 0.0001234
  // has -3 and becomes ".0001234", without a leading zero. 1200 has the digits "12" and point 4,
  // so two zeros follow. 123.45 has point 3 and is split after "123". 1000000 has one digit and
  // point 7, above 1 + 5, so it stays "1e+06".
  if (point <= -4 || point > count + 5) {
    result.append(scientific);
  } else if (point <= 0) {
    result += '.';
    result.append(-point, '0');
    result += digits;
  } else if (point >= count) {
    result += digits;
    result.append(point - count, '0');
  } else {
    result.append(digits, 0, point);
    result += '.';
    result.append(digits, point);
  }
  return result;
}

bool StringToInt(const std::string& input, int* output) {
  // "3000000000" stores INT_MAX and returns false.
  return ParseWholeText(input, [output](const char* text, char** end) {
    // long has 64 bits here; range-check as a 32-bit long would overflow.
    const long value = std::strtol(text, end, 10);
    *output = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    return value >= INT_MIN && value <= INT_MAX;
  });
}

bool StringToInt64(const std::string& input, int64* output) {
  return ParseWholeText(input, [output](const char* text, char** end) {
    *output = std::strtoll(text, end, 10);
    // strtoll reports overflow through errno, which ParseWholeText checks afterwards.
    return true;
  });
}

bool StringToInt(const string16& input, int* output) {
  // The type of the parse parameter selects the std::string overload, so this does not call
  // itself.
  return String16ToIntT<int>(input, output, &StringToInt);
}

bool StringToInt64(const string16& input, int64* output) {
  return String16ToIntT<int64>(input, output, &StringToInt64);
}

bool HexStringToInt(const std::string& input, int* output) {
  return ParseWholeText(input, [output](const char* text, char** end) {
    // A 32-bit strtoul: a magnitude above 32 bits overflows to all ones, and
    // a "-" negates modulo 2^32.
    const unsigned long value = std::strtoul(text, end, 16);
    // strtoul skips leading space before the sign, so the search for the sign has to do the same.
    const char* sign = text;
    while (std::isspace(static_cast<unsigned char>(*sign)))
      ++sign;
    const bool negative = *sign == '-';
    // strtoul has already negated the value in 64 bits; negating again recovers the magnitude for
    // the 32-bit check. "-1" gives magnitude 1 and stores -1, "FFFFFFFF" also stores -1 and
    // succeeds, and "100000000" stores -1 but fails.
    const unsigned long magnitude = negative ? 0 - value : value;
    if (errno == ERANGE || magnitude > UINT32_MAX) {
      *output = -1;
      return false;
    }
    const uint32 result = static_cast<uint32>(magnitude);
    *output = static_cast<int>(negative ? 0 - result : result);
    return true;
  });
}

bool StringToDouble(const std::string& input, double* output) {
  return ParseWholeText(input, [output](const char* text, char** end) {
    *output = strtod_l(text, end, CLocale());
    return true;
  });
}

// Appends to output without clearing it, and bytes decoded before a bad digit stay there: "12G4"
// adds 18 and then returns false. Empty input counts as a failure.
bool HexStringToBytes(const std::string& input, std::vector<uint8>* output) {
  if (input.empty() || input.size() % 2 != 0)
    return false;
  for (size_t i = 0; i < input.size(); i += 2) {
    uint8 high = 0;
    uint8 low = 0;
    if (!HexDigitToValue(input[i], &high) ||
        !HexDigitToValue(input[i + 1], &low))
      return false;
    output->push_back(static_cast<uint8>(high * 16 + low));
  }
  return true;
}

}  // namespace base
