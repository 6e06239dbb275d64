// The fixed-width integer names the core library and its callers use.
#ifndef BASE_BASICTYPES_H_
#define BASE_BASICTYPES_H_

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

// UTF-32 code point; negative values mark invalid input in the decoders.
typedef int32_t base_icu_char32;

#endif  // BASE_BASICTYPES_H_
