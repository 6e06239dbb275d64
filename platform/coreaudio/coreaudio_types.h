// The types, result codes and constants of the audio system's client
// library: devices found by UID and hardware output units that play into or
// record from them (see audio_hardware.h and audio_unit.h).
#ifndef PLATFORM_COREAUDIO_COREAUDIO_TYPES_H_
#define PLATFORM_COREAUDIO_COREAUDIO_TYPES_H_

#include <cstdint>

namespace coreaudio {

typedef int32_t OSStatus;
typedef uint32_t AudioDeviceID;  // 0 is no device
typedef uint32_t AudioUnitScope;
typedef uint32_t AudioUnitElement;

constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

constexpr OSStatus kNoErr = 0;
constexpr OSStatus kErrParam = -50;
constexpr OSStatus kErrInvalidProperty = -10879;
constexpr OSStatus kErrInvalidElement = -10877;
constexpr OSStatus kErrInvalidScope = -10866;
constexpr OSStatus kErrFormatNotSupported = -10868;
constexpr OSStatus kErrUninitialized = -10867;
constexpr OSStatus kErrCannotDoInCurrentContext = -10863;
constexpr OSStatus kErrBadInstance = static_cast<OSStatus>(0x80008001);
// The server is not there, or went away.
constexpr OSStatus kErrNotRunning = static_cast<OSStatus>(FourCharCode("stop"));
constexpr OSStatus kErrBadDevice = static_cast<OSStatus>(FourCharCode("!dev"));
constexpr OSStatus kErrIllegalOperation =
    static_cast<OSStatus>(FourCharCode("nope"));
constexpr OSStatus kErrUnspecified =
    static_cast<OSStatus>(FourCharCode("what"));

constexpr AudioUnitScope kScopeGlobal = 0;
constexpr AudioUnitScope kScopeInput = 1;
constexpr AudioUnitScope kScopeOutput = 2;

// A hardware unit's element 0 plays to the device, element 1 records from
// it. The client's side of element 0 is its input scope, of element 1 its
// output scope.
constexpr AudioUnitElement kOutputElement = 0;
constexpr AudioUnitElement kInputElement = 1;

constexpr uint32_t kFormatLinearPCM = FourCharCode("lpcm");
constexpr uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kFormatFlagIsPacked = 1u << 3;

// The 40-byte description of a stream's samples.
struct StreamFormat {
  double sampleRate;
  uint32_t formatID;
  uint32_t formatFlags;
  uint32_t bytesPerPacket;
  uint32_t framesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t channelsPerFrame;
  uint32_t bitsPerChannel;
  uint32_t reserved;
};
static_assert(sizeof(StreamFormat) == 40);

struct AudioTimeStamp {
  double sampleTime;  // in device frames
};

struct AudioBuffer {
  uint32_t numberChannels;
  uint32_t dataByteSize;
  void* data;
};

struct AudioBufferList {
  uint32_t numberBuffers;
  AudioBuffer buffers[1];
};

typedef uint32_t AudioUnitRenderActionFlags;

// Render callbacks fill `data` with `frameCount` frames for `timeStamp`;
// input callbacks get no `data` and fetch the recorded frames with
// RenderAudioUnit. Both run on the unit's I/O thread.
typedef OSStatus (*AURenderCallback)(void* context,
                                     AudioUnitRenderActionFlags* actionFlags,
                                     const AudioTimeStamp* timeStamp,
                                     uint32_t busNumber,
                                     uint32_t frameCount,
                                     AudioBufferList* data);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_COREAUDIO_TYPES_H_
