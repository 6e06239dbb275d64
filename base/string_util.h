// Free functions over the three string types: std::string (bytes, ASCII or
// UTF-8), std::wstring (UTF-32) and string16 (UTF-16). Predicates, ASCII
// case-insensitive comparison, trimming and joining. All are pure
// and may be called from any thread. Case-insensitive forms fold only 'A' to
// 'Z', whatever the process locale.
#ifndef BASE_STRING_UTIL_H_
#define BASE_STRING_UTIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/string16.h"
#include "base/string_piece.h"

// Zero-terminated whitespace tables. The wide and UTF-16 ones hold the same 27
// code points; the ASCII one holds tab, line feed, vertical tab, form feed,
// carriage return and space.
extern const wchar_t kWhitespaceWide[];
extern const char16 kWhitespaceUTF16[];
extern const char kWhitespaceASCII[];

// Empty strings for functions that must return a reference to one.
const std::string& EmptyString();
const std::wstring& EmptyWString();
const string16& EmptyString16();

// Predicates. The empty string passes all of them.
bool IsStringASCII(const std::wstring& str);
bool IsStringASCII(const string16& str);
bool IsStringASCII(const base::StringPiece& str);
// Every unit, taken as a signed value, is at most 255.
bool IsString8Bit(const std::wstring& str);
// Well-formed UTF-8 of code points that are neither surrogates nor
// non-characters. Zero bytes are allowed.
bool IsStringUTF8(const std::string& str);
// Only space, carriage return, line feed and tab.
bool ContainsOnlyWhitespaceASCII(const std::string& str);
// Only units of kWhitespaceWide (a zero unit counts as one).
bool ContainsOnlyWhitespace(const string16& str);
bool ContainsOnlyChars(const std::string& input, const std::string& characters);
bool ContainsOnlyChars(const std::wstring& input,
                       const std::wstring& characters);
bool ContainsOnlyChars(const string16& input, const string16& characters);

bool StartsWithASCII(const std::string& str,
                     const std::string& search,
                     bool case_sensitive);
bool StartsWith(const std::wstring& str,
                const std::wstring& search,
                bool case_sensitive);
bool StartsWith(const string16& str,
                const string16& search,
                bool case_sensitive);
bool EndsWith(const std::string& str,
              const std::string& search,
              bool case_sensitive);
bool EndsWith(const std::wstring& str,
              const std::wstring& search,
              bool case_sensitive);
bool EndsWith(const string16& str, const string16& search, bool case_sensitive);

// a, with 'A' to 'Z' lowered, equals the lower-case ASCII text b unit for
// byte.
bool LowerCaseEqualsASCII(const std::string& a, const char* b);
bool LowerCaseEqualsASCII(const std::wstring& a, const char* b);
bool LowerCaseEqualsASCII(const string16& a, const char* b);
bool LowerCaseEqualsASCII(std::string::const_iterator a_begin,
                          std::string::const_iterator a_end,
                          const char* b);
bool LowerCaseEqualsASCII(std::wstring::const_iterator a_begin,
                          std::wstring::const_iterator a_end,
                          const char* b);
bool LowerCaseEqualsASCII(string16::const_iterator a_begin,
                          string16::const_iterator a_end,
                          const char* b);
bool LowerCaseEqualsASCII(const char* a_begin,
                          const char* a_end,
                          const char* b);
bool LowerCaseEqualsASCII(const wchar_t* a_begin,
                          const wchar_t* a_end,
                          const char* b);
bool LowerCaseEqualsASCII(const char16* a_begin,
                          const char16* a_end,
                          const char* b);
// Same length and every unit equals the byte at the same place.
bool EqualsASCII(const string16& a, const base::StringPiece& b);

// One byte per unit, its low byte; meant for ASCII input.
std::string WideToASCII(const std::wstring& wide);
std::string UTF16ToASCII(const string16& utf16);
// Fails, leaving *latin1 empty, when a unit (taken as signed) is above 255.
bool WideToLatin1(const std::wstring& wide, std::string* latin1);

// Two upper-case hexadecimal digits per byte, high nibble first.
std::string HexEncode(const void* bytes, size_t size);

enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

// Trims trim_chars at both ends; true when anything was trimmed. output may be
// &input.
bool TrimString(const std::string& input,
                const char trim_chars[],
                std::string* output);
bool TrimString(const std::wstring& input,
                const wchar_t trim_chars[],
                std::wstring* output);
bool TrimString(const string16& input,
                const char16 trim_chars[],
                string16* output);

// Trims the type's whitespace table at the given ends and returns the ends
// that were trimmed. Input made only of whitespace returns the ends asked.
TrimPositions TrimWhitespace(const std::wstring& input,
                             TrimPositions positions,
                             std::wstring* output);
TrimPositions TrimWhitespace(const string16& input,
                             TrimPositions positions,
                             string16* output);
TrimPositions TrimWhitespace(const std::string& input,
                             TrimPositions positions,
                             std::string* output);
TrimPositions TrimWhitespaceASCII(const std::string& input,
                                  TrimPositions positions,
                                  std::string* output);

// The parts with one separator between neighbours.
std::string JoinString(const std::vector<std::string>& parts, char separator);
std::wstring JoinString(const std::vector<std::wstring>& parts,
                        wchar_t separator);
string16 JoinString(const std::vector<string16>& parts, char16 separator);

#endif  // BASE_STRING_UTIL_H_
