/*
 * Converts between UTF-8, UTF-16 and UTF-32 through one template loop, ConvertUnicode(). The
 * public functions are thin wrappers whose argument types select the reader, the writer and the
 * way the output is prepared. The pointer forms call the loop directly and return its flag; the
 * string forms go through ConvertString(). The ASCII functions bypass the loop and widen byte by
 * byte.
 */
#include "base/utf_string_conversions.h"

#include <ostream>

#include "base/utf_string_conversion_utils.h"

namespace {

constexpr uint32 kReplacementCharacter = 0xFFFD;

// The non-template overloads win over the generic template below, so UTF-8 sources get the
// estimate made for multi-byte text.
void PrepareOutput(const char* src, size_t src_len, string16* output) {
  base::PrepareForUTF16Or32Output(src, src_len, output);
}

void PrepareOutput(const char* src, size_t src_len, std::wstring* output) {
  base::PrepareForUTF16Or32Output(src, src_len, output);
}

// More specialized than the generic template, so it is picked whenever the output is UTF-8.
template <typename Char>
void PrepareOutput(const Char* src, size_t src_len, std::string* output) {
  base::PrepareForUTF8Output(src, src_len, output);
}

// Between UTF-16 and UTF-32 one unit almost always stays one unit.
template <typename Char, typename StringType>
void PrepareOutput(const Char* /*src*/, size_t src_len, StringType* output) {
  // Clearing makes a conversion replace what the caller's string held.
  output->clear();
  output->reserve(src_len);
}

void WriteCodePoint(uint32 code_point, std::string* output) {
  base::WriteUnicodeCharacter(code_point, output);
}

void WriteCodePoint(uint32 code_point, string16* output) {
  base::WriteUnicodeCharacter(code_point, output);
}

// One push is enough because a wchar_t holds a whole code point here.
void WriteCodePoint(uint32 code_point, std::wstring* output) {
  output->push_back(static_cast<wchar_t>(code_point));
}

// The one conversion loop. |offset| (may be null) is adjusted only for UTF-32
// output, where every character is one unit.
template <typename Char, typename StringType>
bool ConvertUnicode(const Char* src,
                    size_t src_len,
                    StringType* output,
                    size_t* offset) {
  PrepareOutput(src, src_len, output);
  // npos stands for "no offset" from here on, so a null pointer turns the adjustment off.
  const size_t original_offset = offset ? *offset : std::wstring::npos;
  size_t adjusted_offset =
      original_offset < src_len ? original_offset : std::wstring::npos;

  bool success = true;
  const int32 src_len32 = static_cast<int32>(src_len);
  for (int32 i = 0; i < src_len32; ++i) {
    // Kept so that i - first gives the number of extra units the reader consumed.
    const int32 first = i;
    uint32 code_point;
    if (base::ReadUnicodeCharacter(src, src_len32, &i, &code_point)) {
      WriteCodePoint(code_point, output);
    } else {
      // The loop carries on after an error, so the output still covers the whole source when the
      // result is false. For 0xD800 followed by "A" it writes U+FFFD and then "A".
      WriteCodePoint(kReplacementCharacter, output);
      success = false;
    }
    // A character of several units shrinks to one, so an offset beyond it moves back by the
    // excess. In "a\xC3\xA9" followed by "b", the middle character has first 1 and i 2: offset 3
    // becomes 2, offset 2 points inside and becomes npos, and offset 1 stays.
    if (adjusted_offset != std::wstring::npos && i > first) {
      // Compares with original_offset, which still counts source units; adjusted_offset may
      // already have been reduced by earlier characters.
      if (static_cast<size_t>(i) < original_offset)
        adjusted_offset -= i - first;
      else if (static_cast<size_t>(first) < original_offset)
        adjusted_offset = std::wstring::npos;
    }
  }
  if (offset)
    *offset = adjusted_offset;
  return success;
}

// Needs just data() and size() from the source, so string pieces work as well as strings. The
// source type is deduced, and callers name the result type.
template <typename StringType, typename SourceString>
StringType ConvertString(const SourceString& source, size_t* offset = nullptr) {
  StringType result;
  ConvertUnicode(source.data(), source.size(), &result, offset);
  return result;
}

}  // namespace

bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

std::string WideToUTF8(const std::wstring& wide) {
  return ConvertString<std::string>(wide);
}

bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

std::wstring UTF8ToWide(const base::StringPiece& utf8) {
  return ConvertString<std::wstring>(utf8);
}

bool UTF8ToUTF16(const char* src, size_t src_len, string16* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

string16 UTF8ToUTF16(const std::string& utf8) {
  return ConvertString<string16>(utf8);
}

bool UTF16ToUTF8(const uint16* src, size_t src_len, std::string* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

std::string UTF16ToUTF8(const string16& utf16) {
  return ConvertString<std::string>(utf16);
}

bool UTF16ToWide(const uint16* src, size_t src_len, std::wstring* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

std::wstring UTF16ToWide(const string16& utf16) {
  return ConvertString<std::wstring>(utf16);
}

bool WideToUTF16(const wchar_t* src, size_t src_len, string16* output) {
  return ConvertUnicode(src, src_len, output, nullptr);
}

string16 WideToUTF16(const std::wstring& wide) {
  return ConvertString<string16>(wide);
}

// Offsets are offered for wide output alone, since the adjustment counts one output unit per
// character.
bool UTF8ToWideAndAdjustOffset(const char* src,
                               size_t src_len,
                               std::wstring* output,
                               size_t* offset) {
  return ConvertUnicode(src, src_len, output, offset);
}

bool UTF16ToWideAndAdjustOffset(const uint16* src,
                                size_t src_len,
                                std::wstring* output,
                                size_t* offset) {
  return ConvertUnicode(src, src_len, output, offset);
}

std::wstring UTF8ToWideAndAdjustOffset(const base::StringPiece& utf8,
                                       size_t* offset) {
  return ConvertString<std::wstring>(utf8, offset);
}

std::wstring UTF16ToWideAndAdjustOffset(const string16& utf16, size_t* offset) {
  return ConvertString<std::wstring>(utf16, offset);
}

// The pointer must be non-null and zero-terminated; the text ends at the first zero byte.
std::wstring ASCIIToWide(const char* ascii) {
  return ASCIIToWide(std::string(ascii));
}

std::wstring ASCIIToWide(const std::string& ascii) {
  // Widens without decoding: the bytes 0xC3 0xA9 give two units here, where UTF8ToWide() gives
  // one.
  return std::wstring(ascii.begin(), ascii.end());
}

string16 ASCIIToUTF16(const char* ascii) {
  return ASCIIToUTF16(std::string(ascii));
}

string16 ASCIIToUTF16(const std::string& ascii) {
  return string16(ascii.begin(), ascii.end());
}

namespace base {

// Found by argument-dependent lookup through string16's type, so it has to stay in this namespace
// for callers elsewhere. Unpaired surrogates come out as U+FFFD and do not put the stream in a
// failed state.
std::ostream& operator<<(std::ostream& out, const string16& str) {
  return out << UTF16ToUTF8(str);
}

}  // namespace base
