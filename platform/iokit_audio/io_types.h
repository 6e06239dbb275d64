// The scalar types, result codes and four-character constants of the kernel
// audio family stand-in, shared by the family and its drivers.
#ifndef PLATFORM_IOKIT_AUDIO_IO_TYPES_H_
#define PLATFORM_IOKIT_AUDIO_IO_TYPES_H_

#include <cstdint>

namespace iokit {

typedef uint8_t UInt8;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int32_t IOFixed;  // 16.16 fixed point
typedef uint32_t IOReturn;

constexpr IOReturn kIOReturnSuccess = 0;
constexpr IOReturn kIOReturnError = 0xE00002BC;
constexpr IOReturn kIOReturnNoMemory = 0xE00002BD;
constexpr IOReturn kIOReturnBadArgument = 0xE00002C2;
constexpr IOReturn kIOReturnUnsupported = 0xE00002C7;
constexpr IOReturn kIOReturnNotReady = 0xE00002D8;

// 'abcd' as the big-endian word the family uses for its codes.
constexpr UInt32 FourCharCode(const char (&code)[5]) {
  return static_cast<UInt32>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<UInt32>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<UInt32>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<UInt32>(static_cast<unsigned char>(code[3]));
}

enum IOAudioStreamDirection : UInt32 {
  kIOAudioStreamDirectionOutput = 0,
  kIOAudioStreamDirectionInput = 1,
};

constexpr UInt32 kIOAudioStreamSampleFormatLinearPCM = FourCharCode("lpcm");
constexpr UInt32 kIOAudioStreamNumericRepresentationSignedInt =
    FourCharCode("sint");

constexpr UInt32 kIOAudioControlUsageOutput = FourCharCode("outp");
constexpr UInt32 kIOAudioControlUsageInput = FourCharCode("inpt");

constexpr UInt32 kIOAudioControlChannelIDAll = 0;

// Sample rate as whole hertz plus a binary fraction of one hertz.
struct IOAudioSampleRate {
  UInt32 whole;
  UInt32 fraction;

  friend bool operator==(const IOAudioSampleRate&,
                         const IOAudioSampleRate&) = default;
};

// The format a stream declares to its clients.
struct IOAudioStreamFormat {
  UInt32 numChannels;
  UInt32 sampleFormat;
  UInt32 numericRepresentation;
  UInt8 bitDepth;
  UInt8 bitWidth;
  UInt8 alignment;
  UInt8 byteOrder;
  bool isMixable;
  UInt32 driverTag;

  friend bool operator==(const IOAudioStreamFormat&,
                         const IOAudioStreamFormat&) = default;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_TYPES_H_
