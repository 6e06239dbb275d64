/*
 * Supplies the unit-by-unit primitives that string16_char_traits forwards to, so that string16 can
 * compare, search, copy and fill its text.
 */
#include "base/string16.h"

#include <cstring>

namespace base {

int c16memcmp(const char16* s1, const char16* s2, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s1[i] != s2[i])
      return s1[i] < s2[i] ? -1 : 1;
  }
  return 0;
}

size_t c16len(const char16* s) {
  const char16* end = s;
  while (*end)
    ++end;
  return end - s;
}

const char16* c16memchr(const char16* s, char16 c, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == c)
      return s + i;
  }
  return nullptr;
}

char16* c16memmove(char16* s1, const char16* s2, size_t n) {
  // n counts units but memmove counts bytes, so 3 units move 6. The call is skipped for 0 because
  // null pointers are not allowed there.
  if (n)
    std::memmove(s1, s2, n * sizeof(char16));
  return s1;
}

char16* c16memcpy(char16* s1, const char16* s2, size_t n) {
  if (n)
    std::memcpy(s1, s2, n * sizeof(char16));
  return s1;
}

char16* c16memset(char16* s, char16 c, size_t n) {
  for (size_t i = 0; i < n; ++i)
    s[i] = c;
  return s;
}

}  // namespace base
