// The toolbox's basic types, result codes and four-character codes, as the
// video plug-in and its capture applications use them.
#ifndef PLATFORM_TOOLBOX_TYPES_H_
#define PLATFORM_TOOLBOX_TYPES_H_

#include <cstdint>

namespace toolbox {

using OSErr = int16_t;
using ComponentResult = int32_t;
using OSType = uint32_t;
using Fixed = int32_t;  // 16.16
using Size = long;
using Ptr = char*;
using Handle = char**;

// Pascal strings: a length byte, then up to N characters.
using Str31 = unsigned char[32];
using Str63 = unsigned char[64];
using Str255 = unsigned char[256];

struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

constexpr OSType FourCC(const char (&code)[5]) {
  return static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

inline constexpr OSErr noErr = 0;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr nilHandleErr = -109;
inline constexpr OSErr resNotFound = -192;
inline constexpr OSErr invalidComponentID = -3000;
inline constexpr OSErr validInstancesExist = -3001;
inline constexpr OSErr gestaltUndefSelectorErr = -5551;
inline constexpr ComponentResult badComponentSelector =
    static_cast<ComponentResult>(0x80008002);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_TYPES_H_
