// Four-character codes as the 32-bit words that name pixel and audio
// formats: the first character in the most significant byte.
//
//   if (frame.format == base::FourCharCode("jpeg")) ...
#ifndef BASE_FOUR_CHAR_CODE_H_
#define BASE_FOUR_CHAR_CODE_H_

#include "base/basictypes.h"

namespace base {

constexpr uint32 FourCharCode(const char (&code)[5]) {
  return static_cast<uint32>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<uint32>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<uint32>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<uint32>(static_cast<unsigned char>(code[3]));
}

static_assert(FourCharCode("ARGB") == 0x41524742);

}  // namespace base

#endif  // BASE_FOUR_CHAR_CODE_H_
