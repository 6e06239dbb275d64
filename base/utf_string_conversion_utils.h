// Reading and writing one code point at a time in UTF-8, UTF-16 and UTF-32,
// the building blocks of the converters in utf_string_conversions.h.
// Reentrant; no state.
#ifndef BASE_UTF_STRING_CONVERSION_UTILS_H_
#define BASE_UTF_STRING_CONVERSION_UTILS_H_

#include <string>

#include "base/basictypes.h"
#include "base/string16.h"

namespace base {

// Below U+D800, or U+E000 to U+10FFFF; non-characters count as valid.
inline bool IsValidCodepoint(uint32 code_point) {
  return code_point < 0xD800u ||
         (code_point >= 0xE000u && code_point <= 0x10FFFFu);
}

// Each reads the character that starts at |*char_index|, leaves the index on
// the last unit consumed and returns whether the code point is valid.
// UTF-8: a malformed sequence stores a negative value (as uint32).
bool ReadUnicodeCharacter(const char* src,
                          int32 src_len,
                          int32* char_index,
                          uint32* code_point);
// UTF-16: an unpaired surrogate returns false without advancing and without
// storing, so the unit after it is read again on its own.
bool ReadUnicodeCharacter(const uint16* src,
                          int32 src_len,
                          int32* char_index,
                          uint32* code_point);
// UTF-32: the unit itself.
bool ReadUnicodeCharacter(const wchar_t* src,
                          int32 src_len,
                          int32* char_index,
                          uint32* code_point);

// Append |code_point| and return the number of units written.
size_t WriteUnicodeCharacter(uint32 code_point, std::string* output);
size_t WriteUnicodeCharacter(uint32 code_point, string16* output);

// Clear |output| and reserve for the converted text: as many units as the
// source when it starts with ASCII, else a guess for non-ASCII text.
template <typename Char>
void PrepareForUTF8Output(const Char* src, size_t src_len, std::string* output);
template <typename StringType>
void PrepareForUTF16Or32Output(const char* src,
                               size_t src_len,
                               StringType* output);

}  // namespace base

#endif  // BASE_UTF_STRING_CONVERSION_UTILS_H_
