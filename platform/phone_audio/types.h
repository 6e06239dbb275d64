// Status codes, constants and records shared by the phone's audio session and
// its I/O units (platform/phone_audio). Every operation answers a status: 0
// for success, otherwise a code the caller prints and passes on.
#ifndef PLATFORM_PHONE_AUDIO_TYPES_H_
#define PLATFORM_PHONE_AUDIO_TYPES_H_

#include "base/basictypes.h"
#include "base/four_char_code.h"
#include "components/audio/audio_buffer_list.h"

namespace phone_audio {

typedef int32 OSStatus;

constexpr OSStatus kNoErr = 0;
// A null handle or buffer, or a buffer too small.
constexpr OSStatus kParamErr = -50;

// Session statuses.
constexpr OSStatus kSessionNotInitialized = base::FourCharCode("!ini");
constexpr OSStatus kSessionAlreadyInitialized = base::FourCharCode("init");
// No backend is installed (see Backend).
constexpr OSStatus kSessionNoHardware = base::FourCharCode("nohw");

// I/O unit statuses.
constexpr OSStatus kUnitCannotDoInCurrentContext = -10863;
constexpr OSStatus kUnitUninitialized = -10867;
constexpr OSStatus kUnitFormatNotSupported = -10868;
constexpr OSStatus kUnitInvalidElement = -10877;

// Session values.
constexpr uint32 kAudioSessionCategory_PlayAndRecord =
    base::FourCharCode("plar");
constexpr uint32 kAudioSessionProperty_AudioRouteChange =
    base::FourCharCode("roch");
constexpr uint32 kAudioSessionOverrideAudioRoute_None = 0;
constexpr uint32 kAudioSessionOverrideAudioRoute_Speaker =
    base::FourCharCode("spkr");
constexpr uint32 kAudioSessionBeginInterruption = 1;
constexpr uint32 kAudioSessionEndInterruption = 0;
// The key of the change dictionary that holds the reason (a 32-bit number).
constexpr char kRouteChangeReasonKey[] = "OutputDeviceDidChange_Reason";
constexpr int32 kRouteChangeReasonCategoryChange = 3;
constexpr int32 kRouteChangeReasonOverride = 4;

// Unit identification.
constexpr uint32 kUnitTypeOutput = base::FourCharCode("auou");
constexpr uint32 kUnitSubTypeVoiceProcessingIO = base::FourCharCode("vpio");
constexpr uint32 kUnitSubTypeRemoteIO = base::FourCharCode("rioc");
constexpr uint32 kUnitManufacturerApple = base::FourCharCode("appl");

// Where a unit property applies. Bus 1 is the microphone side, bus 0 the
// loudspeaker side: input enters on the input scope of bus 1 and leaves to
// the client on its output scope; the client's sound enters on the input
// scope of bus 0.
enum Scope : uint32 {
  kScopeGlobal = 0,
  kScopeInput = 1,
  kScopeOutput = 2,
};
constexpr uint32 kOutputBus = 0;
constexpr uint32 kInputBus = 1;

constexpr uint32 kFormatLinearPCM = base::FourCharCode("lpcm");
constexpr uint32 kFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32 kFormatFlagIsPacked = 1u << 3;

struct StreamFormat {
  double sample_rate;
  uint32 format_id;
  uint32 format_flags;
  uint32 bytes_per_packet;
  uint32 frames_per_packet;
  uint32 bytes_per_frame;
  uint32 channels_per_frame;
  uint32 bits_per_channel;
};

struct UnitDescription {
  uint32 type;
  uint32 subtype;
  uint32 manufacturer;
};

struct TimeStamp {
  // Frames the unit has run through since it was first started.
  double sample_time;
};

// A render callback fills |data| (one buffer of |frames| frames) for the
// loudspeaker; an input callback is told that |frames| recorded frames wait
// to be rendered from bus 1, and gets no list. Both run on the unit's I/O
// thread and must not stop or dispose of their own unit.
typedef OSStatus (*RenderProc)(void* ref,
                               const TimeStamp& time,
                               uint32 bus,
                               uint32 frames,
                               component::AudioBufferList_t* data);
struct RenderCallback {
  RenderProc proc;
  void* ref;
};

}  // namespace phone_audio

#endif  // PLATFORM_PHONE_AUDIO_TYPES_H_
