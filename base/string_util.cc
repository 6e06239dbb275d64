#include "base/string_util.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cwchar>
#include <type_traits>

#define WHITESPACE_UNICODE                                                    \
  0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,     \
      0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, \
      0x2008, 0x2009, 0x200A, 0x200C, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000

const wchar_t kWhitespaceWide[] = {WHITESPACE_UNICODE, 0};
const char16 kWhitespaceUTF16[] = {WHITESPACE_UNICODE, 0};
const char kWhitespaceASCII[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};

namespace {

struct EmptyStrings {
  const std::string s;
  const std::wstring ws;
  const string16 s16;

  static const EmptyStrings& Get() {
    static const EmptyStrings instance;
    return instance;
  }
};

template <typename Char>
bool IsASCIIUnits(const Char* s, size_t n) {
  typedef typename std::make_unsigned<Char>::type Unit;
  return std::all_of(s, s + n,
                     [](Char c) { return static_cast<Unit>(c) <= 0x7F; });
}

template <typename Char>
Char ToLowerASCII(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
bool EqualIgnoringASCIICase(Char a, Char b) {
  return ToLowerASCII(a) == ToLowerASCII(b);
}

// Compares the units of search with those of str from position at.
template <typename STR>
bool MatchesAt(const STR& str,
               size_t at,
               const STR& search,
               bool case_sensitive) {
  if (search.size() > str.size() || at > str.size() - search.size())
    return false;
  if (case_sensitive)
    return std::equal(search.begin(), search.end(), str.begin() + at);
  return std::equal(search.begin(), search.end(), str.begin() + at,
                    EqualIgnoringASCIICase<typename STR::value_type>);
}

template <typename STR>
bool EndsWithT(const STR& str, const STR& search, bool case_sensitive) {
  return search.size() <= str.size() &&
         MatchesAt(str, str.size() - search.size(), search, case_sensitive);
}

template <typename Iter>
bool DoLowerCaseEqualsASCII(Iter a_begin, Iter a_end, const char* b) {
  for (Iter it = a_begin; it != a_end; ++it, ++b) {
    if (!*b || ToLowerASCII(*it) != *b)
      return false;
  }
  return *b == 0;
}

template <typename STR>
std::string ToASCIIT(const STR& str) {
  std::string out;
  out.reserve(str.size());
  for (auto c : str)
    out.push_back(static_cast<char>(c));
  return out;
}

template <typename STR>
TrimPositions TrimStringT(const STR& input,
                          const typename STR::value_type trim_chars[],
                          TrimPositions positions,
                          STR* output) {
  const size_t last_char = input.size() - 1;
  const size_t first_good =
      (positions & TRIM_LEADING) ? input.find_first_not_of(trim_chars) : 0;
  const size_t last_good = (positions & TRIM_TRAILING)
                               ? input.find_last_not_of(trim_chars)
                               : last_char;
  if (input.empty() || first_good == STR::npos || last_good == STR::npos) {
    const bool was_empty = input.empty();  // output may be &input.
    output->clear();
    return was_empty ? TRIM_NONE : positions;
  }
  *output = input.substr(first_good, last_good - first_good + 1);
  return static_cast<TrimPositions>(
      (first_good ? TRIM_LEADING : TRIM_NONE) |
      (last_good != last_char ? TRIM_TRAILING : TRIM_NONE));
}

template <typename STR>
STR JoinStringT(const std::vector<STR>& parts,
                typename STR::value_type separator) {
  STR result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i)
      result.push_back(separator);
    result.append(parts[i]);
  }
  return result;
}

// Neither a surrogate nor a non-character, and inside the code space.
bool IsValidCharacter(int32 code_point) {
  return (code_point >= 0 && code_point < 0xD800) ||
         (code_point >= 0xE000 && code_point < 0xFDD0) ||
         (code_point > 0xFDEF && code_point <= 0x10FFFF &&
          (code_point & 0xFFFE) != 0xFFFE);
}

// Decodes the character at *index and moves past it; negative when the
// sequence there is malformed.
int32 ReadUTF8(const char* s, size_t* index, size_t length) {
  int32 code_point;
  U8_NEXT(reinterpret_cast<const uint8*>(s), *index, length, code_point);
  return code_point;
}

bool IsWhitespace(wchar_t c) {
  // The table's terminator makes a zero unit count as whitespace.
  return std::wcschr(kWhitespaceWide, c) != nullptr;
}

}  // namespace

const std::string& EmptyString() {
  return EmptyStrings::Get().s;
}

const std::wstring& EmptyWString() {
  return EmptyStrings::Get().ws;
}

const string16& EmptyString16() {
  return EmptyStrings::Get().s16;
}

bool IsStringASCII(const std::wstring& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsStringASCII(const string16& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsStringASCII(const base::StringPiece& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsString8Bit(const std::wstring& str) {
  return std::all_of(str.begin(), str.end(),
                     [](wchar_t c) { return static_cast<int32>(c) <= 255; });
}

bool IsStringUTF8(const std::string& str) {
  size_t i = 0;
  while (i < str.size()) {
    if (!IsValidCharacter(ReadUTF8(str.data(), &i, str.size())))
      return false;
  }
  return true;
}

bool ContainsOnlyWhitespaceASCII(const std::string& str) {
  return str.find_first_not_of(" \r\n\t") == std::string::npos;
}

bool ContainsOnlyWhitespace(const string16& str) {
  return std::all_of(str.begin(), str.end(), IsWhitespace);
}

bool ContainsOnlyChars(const std::string& input,
                       const std::string& characters) {
  return input.find_first_not_of(characters) == std::string::npos;
}

bool ContainsOnlyChars(const std::wstring& input,
                       const std::wstring& characters) {
  return input.find_first_not_of(characters) == std::wstring::npos;
}

bool ContainsOnlyChars(const string16& input, const string16& characters) {
  return input.find_first_not_of(characters) == string16::npos;
}

bool StartsWithASCII(const std::string& str,
                     const std::string& search,
                     bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool StartsWith(const std::wstring& str,
                const std::wstring& search,
                bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool StartsWith(const string16& str,
                const string16& search,
                bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool EndsWith(const std::string& str,
              const std::string& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool EndsWith(const std::wstring& str,
              const std::wstring& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool EndsWith(const string16& str,
              const string16& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool LowerCaseEqualsASCII(const std::string& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(const std::wstring& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(const string16& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(std::string::const_iterator a_begin,
                          std::string::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(std::wstring::const_iterator a_begin,
                          std::wstring::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(string16::const_iterator a_begin,
                          string16::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(const char* a_begin,
                          const char* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(const wchar_t* a_begin,
                          const wchar_t* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(const char16* a_begin,
                          const char16* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool EqualsASCII(const string16& a, const base::StringPiece& b) {
  return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::string WideToASCII(const std::wstring& wide) {
  return ToASCIIT(wide);
}

std::string UTF16ToASCII(const string16& utf16) {
  return ToASCIIT(utf16);
}

bool WideToLatin1(const std::wstring& wide, std::string* latin1) {
  latin1->clear();
  if (!IsString8Bit(wide))
    return false;
  *latin1 = ToASCIIT(wide);
  return true;
}

std::string HexEncode(const void* bytes, size_t size) {
  static const char kHexChars[] = "0123456789ABCDEF";
  const uint8* in = static_cast<const uint8*>(bytes);
  std::string out(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kHexChars[in[i] >> 4];
    out[2 * i + 1] = kHexChars[in[i] & 0xF];
  }
  return out;
}

bool TrimString(const std::string& input,
                const char trim_chars[],
                std::string* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

bool TrimString(const std::wstring& input,
                const wchar_t trim_chars[],
                std::wstring* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

bool TrimString(const string16& input,
                const char16 trim_chars[],
                string16* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

TrimPositions TrimWhitespace(const std::wstring& input,
                             TrimPositions positions,
                             std::wstring* output) {
  return TrimStringT(input, kWhitespaceWide, positions, output);
}

TrimPositions TrimWhitespace(const string16& input,
                             TrimPositions positions,
                             string16* output) {
  return TrimStringT(input, kWhitespaceUTF16, positions, output);
}

TrimPositions TrimWhitespace(const std::string& input,
                             TrimPositions positions,
                             std::string* output) {
  return TrimStringT(input, kWhitespaceASCII, positions, output);
}

TrimPositions TrimWhitespaceASCII(const std::string& input,
                                  TrimPositions positions,
                                  std::string* output) {
  return TrimStringT(input, kWhitespaceASCII, positions, output);
}

std::string JoinString(const std::vector<std::string>& parts, char separator) {
  return JoinStringT(parts, separator);
}

std::wstring JoinString(const std::vector<std::wstring>& parts,
                        wchar_t separator) {
  return JoinStringT(parts, separator);
}

string16 JoinString(const std::vector<string16>& parts, char16 separator) {
  return JoinStringT(parts, separator);
}
