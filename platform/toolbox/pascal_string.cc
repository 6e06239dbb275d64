/*
 * Converts between C strings and length-prefixed Pascal strings, whose single length byte limits
 * them to 255 characters.
 */
#include "platform/toolbox/pascal_string.h"

#include <algorithm>
#include <cstring>

namespace toolbox {

void CopyCStringToPascal(const char* text,
                         unsigned char* out,
                         size_t capacity) {
  if (capacity == 0) {
    return;
  }
  // One byte goes to the length, so capacity 32 keeps at most 31 characters.
  size_t length = std::min({std::strlen(text), capacity - 1, size_t{255}});
  out[0] = static_cast<unsigned char>(length);
  std::memcpy(out + 1, text, length);
}

std::string PascalToString(const unsigned char* pascal) {
  return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

}  // namespace toolbox
