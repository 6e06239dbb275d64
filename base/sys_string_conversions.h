// Conversions between the core library's text and the desktop's string
// objects (base::PlatformString on Linux), and text-to-text conversions that
// go through them. Unlike utf_string_conversions.h, nothing is replaced:
// ill-formed input gives a null string object or an empty result. The
// native multibyte encoding is UTF-8 whatever the process locale. Reentrant.
#ifndef BASE_SYS_STRING_CONVERSIONS_H_
#define BASE_SYS_STRING_CONVERSIONS_H_

#include <string>

#include "base/platform_string.h"
#include "base/string16.h"
#include "base/string_piece.h"

namespace base {

// The caller owns the result: PlatformString::Empty() for empty input, null
// when the text is ill-formed. The NSString and CFStringRef forms are one
// type here.
PlatformStringRef SysUTF8ToCFStringRef(const std::string& utf8);
PlatformStringRef SysUTF16ToCFStringRef(const string16& utf16);
PlatformStringRef SysWideToCFStringRef(const std::wstring& wide);
PlatformStringRef SysUTF8ToNSString(const std::string& utf8);
PlatformStringRef SysUTF16ToNSString(const string16& utf16);
PlatformStringRef SysWideToNSString(const std::wstring& wide);

// The text of |ref|; a null |ref| gives an empty result.
std::string SysCFStringRefToUTF8(const PlatformString* ref);
string16 SysCFStringRefToUTF16(const PlatformString* ref);
std::wstring SysCFStringRefToWide(const PlatformString* ref);
std::string SysNSStringToUTF8(const PlatformString* ref);
string16 SysNSStringToUTF16(const PlatformString* ref);
std::wstring SysNSStringToWide(const PlatformString* ref);

// Empty results for ill-formed input.
std::string SysWideToUTF8(const std::wstring& wide);
std::wstring SysUTF8ToWide(const StringPiece& utf8);
std::string SysWideToNativeMB(const std::wstring& wide);
std::wstring SysNativeMBToWide(const StringPiece& native_mb);

}  // namespace base

#endif  // BASE_SYS_STRING_CONVERSIONS_H_
