// string16: UTF-16 text as a std::basic_string of 16-bit units over
// base::string16_char_traits, beside std::string (UTF-8) and std::wstring
// (UTF-32). Units compare by unsigned value.
#ifndef BASE_STRING16_H_
#define BASE_STRING16_H_

#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <ios>
#include <iosfwd>
#include <string>

#include "base/basictypes.h"

namespace base {

typedef uint16 char16;

// Compares n units: -1, 0 or 1 at the first difference, by unsigned value.
int c16memcmp(const char16* s1, const char16* s2, size_t n);
// Units before the first zero unit.
size_t c16len(const char16* s);
// First unit equal to c within n units, or null.
const char16* c16memchr(const char16* s, char16 c, size_t n);
char16* c16memmove(char16* s1, const char16* s2, size_t n);
char16* c16memcpy(char16* s1, const char16* s2, size_t n);
char16* c16memset(char16* s, char16 c, size_t n);

struct string16_char_traits {
  typedef char16 char_type;
  typedef int int_type;
  typedef std::streamoff off_type;
  typedef std::mbstate_t state_type;
  typedef std::fpos<state_type> pos_type;

  static void assign(char_type& c1, const char_type& c2) { c1 = c2; }
  static bool eq(const char_type& c1, const char_type& c2) { return c1 == c2; }
  static bool lt(const char_type& c1, const char_type& c2) { return c1 < c2; }

  static int compare(const char_type* s1, const char_type* s2, size_t n) {
    return c16memcmp(s1, s2, n);
  }
  static size_t length(const char_type* s) { return c16len(s); }
  static const char_type* find(const char_type* s,
                               size_t n,
                               const char_type& a) {
    return c16memchr(s, a, n);
  }
  static char_type* move(char_type* s1, const char_type* s2, size_t n) {
    return c16memmove(s1, s2, n);
  }
  static char_type* copy(char_type* s1, const char_type* s2, size_t n) {
    return c16memcpy(s1, s2, n);
  }
  static char_type* assign(char_type* s, size_t n, char_type a) {
    return c16memset(s, a, n);
  }

  static int_type not_eof(const int_type& c) {
    return eq_int_type(c, eof()) ? 0 : c;
  }
  static char_type to_char_type(const int_type& c) {
    return static_cast<char_type>(c);
  }
  static int_type to_int_type(const char_type& c) { return int_type(c); }
  static bool eq_int_type(const int_type& c1, const int_type& c2) {
    return c1 == c2;
  }
  static int_type eof() { return static_cast<int_type>(EOF); }
};

}  // namespace base

typedef std::basic_string<base::char16, base::string16_char_traits> string16;
using base::char16;

namespace base {

// Writes the text as UTF-8, so 16-bit text can be streamed into a log line.
// Declared here so that argument-dependent lookup finds it from any namespace.
std::ostream& operator<<(std::ostream& out, const string16& str);

}  // namespace base

#endif  // BASE_STRING16_H_
