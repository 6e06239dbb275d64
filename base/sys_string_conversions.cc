/*
 * Converts text by way of a PlatformString: one template builds it from code units, the other
 * copies its bytes out in a chosen encoding, and the public functions pick the unit type and
 * encoding. Text-to-text conversions chain the two halves; ill-formed input makes the first give
 * null, which the second turns into empty text. Units are copied as raw memory, so the LE
 * encodings rely on a little-endian machine and the wide forms on a four-byte wchar_t.
 */
#include "base/sys_string_conversions.h"

#include <cstring>

namespace base {

namespace {

// count is in units while Create takes bytes, so three wchar_t pass as 12. Unit must have the
// width that encoding implies.
template <typename Unit>
PlatformStringRef ToPlatformString(const Unit* units,
                                   size_t count,
                                   PlatformString::Encoding encoding) {
  // Empty input never reaches Create, so a null result is left to mean rejected text.
  if (count == 0)
    return PlatformString::Empty();
  return PlatformString::Create(units, count * sizeof(Unit), encoding);
}

// The caller must pair StringType with an encoding of the same unit width; nothing here checks it.
template <typename StringType>
StringType FromPlatformString(const PlatformString* ref,
                              PlatformString::Encoding encoding) {
  if (!ref)
    return StringType();
  const std::string bytes = ref->GetBytes(encoding);
  // Sized in units before the copy, so that data() has room: 24 bytes of UTF-32 make 6 wchar_t.
  // The length comes from the byte count, not a terminator, so zero units inside the text survive.
  StringType text(bytes.size() / sizeof(typename StringType::value_type), 0);
  std::memcpy(text.data(), bytes.data(),
              text.size() * sizeof(typename StringType::value_type));
  return text;
}

}  // namespace

PlatformStringRef SysUTF8ToCFStringRef(const std::string& utf8) {
  return ToPlatformString(utf8.data(), utf8.size(), PlatformString::kUTF8);
}

PlatformStringRef SysUTF16ToCFStringRef(const string16& utf16) {
  return ToPlatformString(utf16.data(), utf16.size(), PlatformString::kUTF16LE);
}

PlatformStringRef SysWideToCFStringRef(const std::wstring& wide) {
  return ToPlatformString(wide.data(), wide.size(), PlatformString::kUTF32LE);
}

PlatformStringRef SysUTF8ToNSString(const std::string& utf8) {
  return SysUTF8ToCFStringRef(utf8);
}

PlatformStringRef SysUTF16ToNSString(const string16& utf16) {
  return SysUTF16ToCFStringRef(utf16);
}

PlatformStringRef SysWideToNSString(const std::wstring& wide) {
  return SysWideToCFStringRef(wide);
}

std::string SysCFStringRefToUTF8(const PlatformString* ref) {
  return FromPlatformString<std::string>(ref, PlatformString::kUTF8);
}

string16 SysCFStringRefToUTF16(const PlatformString* ref) {
  return FromPlatformString<string16>(ref, PlatformString::kUTF16LE);
}

std::wstring SysCFStringRefToWide(const PlatformString* ref) {
  return FromPlatformString<std::wstring>(ref, PlatformString::kUTF32LE);
}

std::string SysNSStringToUTF8(const PlatformString* ref) {
  return SysCFStringRefToUTF8(ref);
}

string16 SysNSStringToUTF16(const PlatformString* ref) {
  return SysCFStringRefToUTF16(ref);
}

std::wstring SysNSStringToWide(const PlatformString* ref) {
  return SysCFStringRefToWide(ref);
}

// The temporary string object lives until the end of the full expression, so the raw pointer from
// get() stays valid during the outer call.
std::string SysWideToUTF8(const std::wstring& wide) {
  return SysCFStringRefToUTF8(SysWideToCFStringRef(wide).get());
}

// Calls the template directly because the input is a StringPiece: pointer and length are enough,
// with no std::string copy and no terminator needed.
std::wstring SysUTF8ToWide(const StringPiece& utf8) {
  return SysCFStringRefToWide(
      ToPlatformString(utf8.data(), utf8.size(), PlatformString::kUTF8).get());
}

std::string SysWideToNativeMB(const std::wstring& wide) {
  return SysWideToUTF8(wide);
}

std::wstring SysNativeMBToWide(const StringPiece& native_mb) {
  return SysUTF8ToWide(native_mb);
}

}  // namespace base
