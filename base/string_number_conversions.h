// Numbers to decimal text and back with strict whole-text rules, double text
// in the shortest form that reads back exactly, and hexadecimal byte blocks.
// Reentrant; the parsers use the calling thread's errno. Independent of the
// process locale.
#ifndef BASE_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRING_NUMBER_CONVERSIONS_H_

#include <string>
#include <vector>

#include "base/basictypes.h"
#include "base/string16.h"
#include "base/string_util.h"

namespace base {

std::string IntToString(int value);
std::string UintToString(unsigned int value);
std::string Int64ToString(int64 value);
std::string Uint64ToString(uint64 value);
string16 IntToString16(int value);
string16 UintToString16(unsigned int value);
string16 Int64ToString16(int64 value);
string16 Uint64ToString16(uint64 value);

// The shortest digits that read back as |value|, laid out as ".5", "100000",
// "1e+06", "1e-05", "-0", "Infinity" and "NaN".
std::string DoubleToString(double value);

// Each parser writes |output| even when it returns false. True only when the
// whole text is one number: no leading whitespace, nothing after the digits,
// no overflow (which stores the clamped value). A "+" or "-" sign is allowed.
bool StringToInt(const std::string& input, int* output);
bool StringToInt64(const std::string& input, int64* output);
// The same over 16-bit text, which must be ASCII to succeed.
bool StringToInt(const string16& input, int* output);
bool StringToInt64(const string16& input, int64* output);
// Base 16, with an optional "0x"; the unsigned 32-bit value is stored into
// the int, so "FFFFFFFF" gives -1 and more than eight digits of value fail.
bool HexStringToInt(const std::string& input, int* output);
// Decimal text in the C locale's form whatever the process locale is; also
// "inf", "infinity" and "nan" in any case, and C's hexadecimal floats.
bool StringToDouble(const std::string& input, double* output);

// Appends one byte per pair of hexadecimal digits. False for empty or
// odd-length input, or at the first non-hex digit; bytes already decoded stay
// appended.
bool HexStringToBytes(const std::string& input, std::vector<uint8>* output);

// Two upper-case hexadecimal digits per byte: the one in string_util.h.
using ::HexEncode;

}  // namespace base

#endif  // BASE_STRING_NUMBER_CONVERSIONS_H_
