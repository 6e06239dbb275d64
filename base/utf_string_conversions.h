// Conversions between UTF-8 (std::string), UTF-16 (string16) and UTF-32
// (std::wstring). Each undecodable sequence becomes one U+FFFD; the pointer
// forms then return false, the string forms drop the flag. Reentrant.
#ifndef BASE_UTF_STRING_CONVERSIONS_H_
#define BASE_UTF_STRING_CONVERSIONS_H_

#include <string>

#include "base/basictypes.h"
#include "base/string16.h"
#include "base/string_piece.h"

bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output);
std::string WideToUTF8(const std::wstring& wide);
bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output);
// One form serves std::string and literals alike; a second overload taking
// std::string would make every literal argument ambiguous.
std::wstring UTF8ToWide(const base::StringPiece& utf8);
bool UTF8ToUTF16(const char* src, size_t src_len, string16* output);
string16 UTF8ToUTF16(const std::string& utf8);
bool UTF16ToUTF8(const uint16* src, size_t src_len, std::string* output);
std::string UTF16ToUTF8(const string16& utf16);
bool UTF16ToWide(const uint16* src, size_t src_len, std::wstring* output);
std::wstring UTF16ToWide(const string16& utf16);
bool WideToUTF16(const wchar_t* src, size_t src_len, string16* output);
string16 WideToUTF16(const std::wstring& wide);

// Convert to UTF-32 and move |*offset| (when non-null) from a source unit
// position to the matching output position. It becomes npos when it is at or
// past the end, or points inside a character of more than one source unit.
bool UTF8ToWideAndAdjustOffset(const char* src,
                               size_t src_len,
                               std::wstring* output,
                               size_t* offset);
std::wstring UTF8ToWideAndAdjustOffset(const base::StringPiece& utf8,
                                       size_t* offset);
bool UTF16ToWideAndAdjustOffset(const uint16* src,
                                size_t src_len,
                                std::wstring* output,
                                size_t* offset);
std::wstring UTF16ToWideAndAdjustOffset(const string16& utf16, size_t* offset);

// One unit per byte of ASCII text. A byte from 0x80 up is widened as a signed
// value, so it gives a unit with all higher bits set.
std::wstring ASCIIToWide(const char* ascii);
std::wstring ASCIIToWide(const std::string& ascii);
string16 ASCIIToUTF16(const char* ascii);
string16 ASCIIToUTF16(const std::string& ascii);

#endif  // BASE_UTF_STRING_CONVERSIONS_H_
