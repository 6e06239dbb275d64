/*
 * Converts text between byte encodings and the UTF-16 units a PlatformString stores, using ICU.
 * Create checks and converts the input and returns null on failure; GetBytes converts back and
 * relies on that check. Both use RunConversion for the ICU calls. UTF-16 and UTF-32 units are
 * copied in host order, which matches the little-endian encodings on a little-endian host.
 */
#include "base/platform_string.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

namespace {

// The shape of ICU's u_strFromUTF8, u_strToUTF8, u_strFromUTF32 and
// u_strToUTF32.
template <typename Dest, typename Src>
using IcuConversion =
    Dest* (*)(Dest*, int32_t, int32_t*, const Src*, int32_t, UErrorCode*);

// Runs |convert| twice: once to learn the length, once to fill |output| (a
// string or vector) of that length. False when |source| is ill-formed.
template <typename Output, typename Source>
bool RunConversion(IcuConversion<typename Output::value_type,
                                 typename Source::value_type> convert,
                   const Source& source,
                   Output* output) {
  const int32_t source_length = static_cast<int32_t>(source.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  convert(nullptr, 0, &length, source.data(), source_length, &status);
  // With no buffer, ICU reports an overflow along with the needed length, so that one error is
  // expected. Empty text needs no room and does not overflow.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  output->resize(length);
  // ICU functions return at once when handed a failed status, so the overflow has to be cleared.
  status = U_ZERO_ERROR;
  convert(output->data(), length, &length, source.data(), source_length,
          &status);
  // The buffer has no room for a terminator; ICU reports that as a warning, which counts as
  // success.
  return U_SUCCESS(status);
}

// Copies whole units out of a byte buffer that may be unaligned.
template <typename Container>
Container UnitsFromBytes(const void* bytes, size_t length) {
  // The division drops a trailing partial unit, so callers test the remainder themselves.
  Container units(length / sizeof(typename Container::value_type), 0);
  if (!units.empty())
    std::memcpy(units.data(), bytes,
                units.size() * sizeof(typename Container::value_type));
  return units;
}

template <typename Container>
std::string BytesFromUnits(const Container& units) {
  std::string bytes(units.size() * sizeof(typename Container::value_type),
                    '\0');
  if (!bytes.empty())
    std::memcpy(bytes.data(), units.data(), bytes.size());
  return bytes;
}

}  // namespace

PlatformString::PlatformString(std::u16string units)
    : units_(std::move(units)) {}

PlatformStringRef PlatformString::Create(const void* bytes,
                                         size_t length,
                                         Encoding encoding) {
  // ICU takes lengths as int32_t.
  if (length > INT32_MAX)
    return nullptr;
  std::u16string units;
  // Stays false for a value outside the enum, which then gives null.
  bool valid = false;
  switch (encoding) {
    case kUTF8:
      valid = RunConversion(
          &u_strFromUTF8,
          std::string_view(static_cast<const char*>(bytes), length), &units);
      break;
    case kUTF16LE: {
      units = UnitsFromBytes<std::u16string>(bytes, length);
      // Unpaired surrogates make the conversion to UTF-8 fail.
      std::string utf8;
      // Five bytes would yield two units and a stray byte, so the remainder is tested first. The
      // UTF-8 text is discarded; only the success of the conversion matters.
      valid = length % sizeof(char16_t) == 0 &&
              RunConversion(&u_strToUTF8, units, &utf8);
      break;
    }
    case kUTF32LE:
      valid = length % sizeof(UChar32) == 0 &&
              RunConversion(&u_strFromUTF32,
                            UnitsFromBytes<std::vector<UChar32>>(bytes, length),
                            &units);
      break;
  }
  if (!valid)
    return nullptr;
  // The constructor is private, so std::make_shared could not call it.
  return PlatformStringRef(new PlatformString(std::move(units)));
}

PlatformStringRef PlatformString::Empty() {
  // Initialized once, even when several threads make the first call together.
  static const PlatformStringRef empty(new PlatformString(std::u16string()));
  return empty;
}

std::string PlatformString::GetBytes(Encoding encoding) const {
  switch (encoding) {
    case kUTF8: {
      std::string utf8;
      // The result is not checked: units_ is empty or passed Create, so it holds no unpaired
      // surrogates.
      RunConversion(&u_strToUTF8, units_, &utf8);
      return utf8;
    }
    case kUTF16LE:
      return BytesFromUnits(units_);
    case kUTF32LE: {
      std::vector<UChar32> utf32;
      // A surrogate pair becomes one unit: U+1F600 goes from two UTF-16 units to 4 bytes.
      RunConversion(&u_strToUTF32, units_, &utf32);
      return BytesFromUnits(utf32);
    }
  }
  return std::string();
}

}  // namespace base
