// Free functions over the three string types: std::string (bytes, ASCII or
// UTF-8), std::wstring (UTF-32) and string16 (UTF-16). Predicates, ASCII
// case-insensitive comparison, trimming and collapsing whitespace, joining,
// replacing, numbered placeholders, eliding and truncating, wildcard matching
// and bounded copies. All are pure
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

// c with 'A' to 'Z' lowered; every other unit unchanged.
template <typename Char>
Char ToLowerASCII(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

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

// Reduces each whitespace run to one space and drops leading and trailing
// whitespace. With trim_sequences_with_line_breaks, a run that holds a
// carriage return or line feed disappears entirely. The byte form counts only
// ASCII whitespace.
std::wstring CollapseWhitespace(const std::wstring& text,
                                bool trim_sequences_with_line_breaks);
string16 CollapseWhitespace(const string16& text,
                            bool trim_sequences_with_line_breaks);
std::string CollapseWhitespaceASCII(const std::string& text,
                                    bool trim_sequences_with_line_breaks);

// *output is input without the units of remove_chars; true when any went.
// output may be &input.
bool RemoveChars(const std::string& input,
                 const char remove_chars[],
                 std::string* output);
bool RemoveChars(const std::wstring& input,
                 const wchar_t remove_chars[],
                 std::wstring* output);
bool RemoveChars(const string16& input,
                 const char16 remove_chars[],
                 string16* output);

// Replace every (or the first) occurrence of find_this at or after
// start_offset. Searching resumes after each inserted text, so a replacement
// holding find_this is not replaced again. An empty find_this changes nothing.
void ReplaceSubstringsAfterOffset(std::string* str,
                                  std::string::size_type start_offset,
                                  const std::string& find_this,
                                  const std::string& replace_with);
void ReplaceSubstringsAfterOffset(string16* str,
                                  string16::size_type start_offset,
                                  const string16& find_this,
                                  const string16& replace_with);
void ReplaceFirstSubstringAfterOffset(std::string* str,
                                      std::string::size_type start_offset,
                                      const std::string& find_this,
                                      const std::string& replace_with);
void ReplaceFirstSubstringAfterOffset(string16* str,
                                      string16::size_type start_offset,
                                      const string16& find_this,
                                      const string16& replace_with);

// Replaces "$1" to "$9" by subst[0] to subst[8]; a placeholder without a
// substitution gives nothing. "$$" gives "$" (each further "$" one more), and a
// final "$" is dropped. When offsets is given, appends the output position of
// every placeholder, ordered by placeholder number, a repeated placeholder's
// later position first.
string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const std::vector<string16>& subst,
                                   std::vector<size_t>* offsets);
std::string ReplaceStringPlaceholders(const base::StringPiece& format_string,
                                      const std::vector<std::string>& subst,
                                      std::vector<size_t>* offsets);
// The one substitution a. *offset, when given, receives the first of the
// positions above; it is left unchanged when the format has no placeholder.
string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const string16& a,
                                   size_t* offset);

// Shortens input to max_len characters by putting dots in its middle
// ("abcdefgh" to 6 gives "ab...h"); true when it was shortened. A negative
// max_len counts as 0.
bool ElideString(const std::wstring& input, int max_len, std::wstring* output);

// The longest start of input of at most byte_size bytes that ends with a
// valid character (as IsStringUTF8 judges one); a character that the limit
// cuts is dropped whole.
void TruncateUTF8ToByteSize(const std::string& input,
                            size_t byte_size,
                            std::string* output);

// Whether the whole of eval matches pattern, character by character (UTF-8 or
// UTF-16): "*" matches any run, "?" zero or one character, and "\" makes the
// next pattern character literal. A match needing more than 16 nested
// wildcard steps fails.
bool MatchPattern(const std::string& eval, const std::string& pattern);
bool MatchPattern(const string16& eval, const string16& pattern);

namespace base {

// Copy at most dst_size - 1 units and terminate dst when dst_size > 0. Return
// the length of src: a result at or above dst_size means the copy was cut.
size_t strlcpy(char* dst, const char* src, size_t dst_size);
size_t wcslcpy(wchar_t* dst, const wchar_t* src, size_t dst_size);

// False when format holds a conversion that wprintf implementations read
// differently: %s or %c without the l modifier, or %S, %C, %F, %D, %O, %U.
bool IsWprintfFormatPortable(const wchar_t* format);

}  // namespace base

#endif  // BASE_STRING_UTIL_H_
