/*
 * Decodes and encodes single code points with ICU's macros and sizes output buffers for the
 * converters. A reader leaves the index on the last unit it consumed, so the caller's loop
 * increment moves to the next character. Writers do not validate; they rely on the caller passing
 * a code point that a reader accepted or a valid substitute.
 */
#include "base/utf_string_conversion_utils.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace base {

bool ReadUnicodeCharacter(const char* src,
                          int32 src_len,
                          int32* char_index,
                          uint32* code_point_out) {
  int32 code_point;
  U8_NEXT(src, *char_index, src_len, code_point);
  *code_point_out = static_cast<uint32>(code_point);
  // The reader stepped past the character; the caller steps once more.
  --*char_index;
  // A malformed sequence gave a negative value, which as uint32 lies above 0x10FFFF and so fails
  // this check.
  return IsValidCodepoint(*code_point_out);
}

bool ReadUnicodeCharacter(const uint16* src,
                          int32 src_len,
                          int32* char_index,
                          uint32* code_point) {
  const uint16 unit = src[*char_index];
  if (U16_IS_SURROGATE(unit)) {
    // The bounds test comes before the look at the next unit, so a lead at the very end is
    // rejected without reading past the source.
    if (!U16_IS_SURROGATE_LEAD(unit) || *char_index + 1 >= src_len ||
        !U16_IS_TRAIL(src[*char_index + 1]))
      return false;
    *code_point = U16_GET_SUPPLEMENTARY(unit, src[*char_index + 1]);
    // Stops on the trail unit: 0xD83D 0xDE00 is read as U+1F600 with the index one further.
    ++*char_index;
  } else {
    *code_point = unit;
  }
  return IsValidCodepoint(*code_point);
}

bool ReadUnicodeCharacter(const wchar_t* src,
                          int32 /*src_len*/,
                          int32* char_index,
                          uint32* code_point) {
  *code_point = static_cast<uint32>(src[*char_index]);
  // A negative wchar_t became a huge unsigned value in the cast and is rejected here.
  return IsValidCodepoint(*code_point);
}

size_t WriteUnicodeCharacter(uint32 code_point, std::string* output) {
  char buffer[U8_MAX_LENGTH];
  int32 length = 0;
  // This macro checks neither the code point nor the space; the buffer holds the longest sequence.
  U8_APPEND_UNSAFE(buffer, length, code_point);
  output->append(buffer, length);
  return length;
}

size_t WriteUnicodeCharacter(uint32 code_point, string16* output) {
  if (code_point <= 0xFFFF) {
    output->push_back(static_cast<uint16>(code_point));
    return 1;
  }
  // Above U+FFFF a surrogate pair is needed: 0x1F600 becomes 0xD83D, 0xDE00.
  output->push_back(U16_LEAD(code_point));
  output->push_back(U16_TRAIL(code_point));
  return 2;
}

template <typename Char>
void PrepareForUTF8Output(const Char* src,
                          size_t src_len,
                          std::string* output) {
  output->clear();
  if (src_len == 0)
    return;
  // Non-ASCII 16- or 32-bit units take up to three bytes each.
  output->reserve(src[0] < 0x80 ? src_len : src_len * 3);
}

// The template bodies live here, so a further source type needs its own instantiation or callers
// will not link.
template void PrepareForUTF8Output(const uint16*, size_t, std::string*);
template void PrepareForUTF8Output(const wchar_t*, size_t, std::string*);

// Judges the text by its first unit: six bytes starting with 0xE2 reserve three units. The cast to
// unsigned matters where char is signed, as such a byte would otherwise compare below 0x80. A low
// guess merely costs a reallocation.
template <typename StringType>
void PrepareForUTF16Or32Output(const char* src,
                               size_t src_len,
                               StringType* output) {
  output->clear();
  if (src_len == 0)
    return;
  // Non-ASCII UTF-8 takes two or more bytes per character.
  output->reserve(static_cast<unsigned char>(src[0]) < 0x80 ? src_len
                                                            : src_len / 2);
}

template void PrepareForUTF16Or32Output(const char*, size_t, string16*);
template void PrepareForUTF16Or32Output(const char*, size_t, std::wstring*);

}  // namespace base
