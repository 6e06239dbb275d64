// The video digitizer interface: selector numbers, result codes, the records
// digitizer requests pass, and typed helpers through which a capture
// application sends the requests it uses.
#ifndef PLATFORM_TOOLBOX_VIDEO_DIGITIZER_H_
#define PLATFORM_TOOLBOX_VIDEO_DIGITIZER_H_

#include <cstdint>

#include "platform/toolbox/component_dispatch.h"
#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/image_description.h"
#include "platform/toolbox/time_base.h"
#include "platform/toolbox/types.h"

namespace toolbox {

// FourCC puts the first character in the high byte, so "vdig" is 0x76646967.
inline constexpr OSType kVideoDigitizerComponentType = FourCC("vdig");
inline constexpr OSType kImageCompressorComponentType = FourCC("imco");

// These fit in 16 bits and keep their value when widened to ComponentResult. The reverse does not
// hold for badComponentSelector: cut to an OSErr, 0x80008002 becomes -32766 and no longer compares
// equal, so keep results as ComponentResult.
inline constexpr OSErr digiUnimpErr = -2201;
inline constexpr OSErr qtParamErr = -2202;
inline constexpr OSErr badCallOrderErr = -2209;
inline constexpr OSErr noCodecErr = -8961;

// The number is all that identifies a request, so the application and the digitizer must agree on
// it and on its argument types. The numbers have gaps (5 is followed by 12), so they cannot index
// a dense table.
inline constexpr int16_t kVDGetMaxSrcRectSelect = 1;
inline constexpr int16_t kVDGetActiveSrcRectSelect = 2;
inline constexpr int16_t kVDSetDigitizerRectSelect = 3;
inline constexpr int16_t kVDGetDigitizerRectSelect = 4;
inline constexpr int16_t kVDGetVBlankRectSelect = 5;
inline constexpr int16_t kVDSetBrightnessSelect = 12;
inline constexpr int16_t kVDGetBrightnessSelect = 13;
inline constexpr int16_t kVDSetContrastSelect = 14;
inline constexpr int16_t kVDSetHueSelect = 15;
inline constexpr int16_t kVDSetSharpnessSelect = 16;
inline constexpr int16_t kVDSetSaturationSelect = 17;
inline constexpr int16_t kVDGetContrastSelect = 18;
inline constexpr int16_t kVDGetHueSelect = 19;
inline constexpr int16_t kVDGetSharpnessSelect = 20;
inline constexpr int16_t kVDGetSaturationSelect = 21;
inline constexpr int16_t kVDGetDigitizerInfoSelect = 25;
inline constexpr int16_t kVDGetCurrentFlagsSelect = 26;
inline constexpr int16_t kVDSetPLLFilterTypeSelect = 41;
inline constexpr int16_t kVDGetPLLFilterTypeSelect = 42;
inline constexpr int16_t kVDSetBlackLevelValueSelect = 55;
inline constexpr int16_t kVDGetBlackLevelValueSelect = 56;
inline constexpr int16_t kVDSetWhiteLevelValueSelect = 57;
inline constexpr int16_t kVDGetWhiteLevelValueSelect = 58;
inline constexpr int16_t kVDGetVideoDefaultsSelect = 59;
inline constexpr int16_t kVDGetNumberOfInputsSelect = 60;
inline constexpr int16_t kVDGetInputFormatSelect = 61;
inline constexpr int16_t kVDSetInputSelect = 62;
inline constexpr int16_t kVDGetInputSelect = 63;
inline constexpr int16_t kVDSetInputStandardSelect = 64;
// Compressed capture starts here: the settings are made first, then a frame is started
// asynchronously, compress-done is polled for it, and its buffer is released.
inline constexpr int16_t kVDSetCompressionSelect = 68;
inline constexpr int16_t kVDCompressOneFrameAsyncSelect = 69;
inline constexpr int16_t kVDCompressDoneSelect = 70;
inline constexpr int16_t kVDReleaseCompressBufferSelect = 71;
inline constexpr int16_t kVDGetImageDescriptionSelect = 72;
inline constexpr int16_t kVDResetCompressSequenceSelect = 73;
inline constexpr int16_t kVDSetCompressionOnOffSelect = 74;
inline constexpr int16_t kVDGetCompressionTypesSelect = 75;
inline constexpr int16_t kVDSetTimeBaseSelect = 76;
inline constexpr int16_t kVDSetFrameRateSelect = 77;
inline constexpr int16_t kVDGetDataRateSelect = 78;
inline constexpr int16_t kVDGetPreferredTimeScaleSelect = 81;
inline constexpr int16_t kVDSetDataRateSelect = 84;
inline constexpr int16_t kVDGetTimeCodeSelect = 85;
inline constexpr int16_t kVDGetCompressionTimeSelect = 88;
inline constexpr int16_t kVDGetPreferredImageDimensionsSelect = 91;
inline constexpr int16_t kVDGetInputNameSelect = 92;
inline constexpr int16_t kVDGetDeviceNameAndFlagsSelect = 94;
inline constexpr int16_t kVDCaptureStateChangingSelect = 95;
inline constexpr int16_t kVDGetUniqueIDsSelect = 96;
inline constexpr int16_t kVDSelectUniqueIDsSelect = 97;

// Member order and types fix a layout that both sides of a request must share. On common ABIs two
// padding bytes follow vdigType, so the offsets differ from those of a packed record.
struct DigitizerInfo {
  int16_t vdigType;
  uint32_t inputCapabilityFlags;
  uint32_t outputCapabilityFlags;
  uint32_t inputCurrentFlags;
  uint32_t outputCurrentFlags;
  int16_t slot;
  void* gdh;
  void* maskgdh;
  int16_t minDestHeight;
  int16_t minDestWidth;
  int16_t maxDestHeight;
  int16_t maxDestWidth;
  int16_t blendLevels;
  int32_t reserved;
};

// One entry of the list get-compression-types fills.
struct VDCompressionList {
  Component codec;
  CodecType cType;
  // Both names are Pascal strings of up to 63 characters with no terminator, so C string functions
  // do not work on them; CopyCStringToPascal with capacity 64 fills one.
  Str63 typeName;
  Str63 name;
  int32_t formatFlags;
  int32_t compressFlags;
  int32_t reserved;
};

// Time-code definition flags.
inline constexpr int32_t tcDropFrame = 1;
// The flags are separate bits, so drop-frame counting on a 24-hour clock is 1 | 2 = 3.
inline constexpr int32_t tc24HourMax = 2;

// The frame rate is fTimeScale / frameDuration: 30000 and 1001 give about 29.97 frames per second.
// numFrames is the whole number used for counting, 30 in that case.
struct TimeCodeDef {
  int32_t flags;
  TimeScale fTimeScale;
  TimeValue frameDuration;
  uint8_t numFrames;
};

// With drop-frame counting at 29.97 frames per second, numbers 0 and 1 are skipped at the start of
// each minute except every tenth, so 00:00:59;29 is followed by 00:01:00;02.
struct TimeCodeRecord {
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t frames;
};

// Capture-state flags of capture-state-changing.
inline constexpr uint32_t kVDCaptureStateStarting = 1;
// A bit of its own, so it can be combined with starting: 1 | 4 = 5.
inline constexpr uint32_t kVDCaptureStateUnpaced = 4;

// As in the other helpers, the declared parameters convert the caller's arguments to the request's
// types before CallComponent sees them. A literal 1 for standard thus goes out as an int16_t, not
// an int.
inline ComponentResult VDGetMaxSrcRect(ComponentInstance vdig,
                                       int16_t standard,
                                       Rect* rect) {
  return CallComponent(vdig, kVDGetMaxSrcRectSelect, standard, rect);
}

// name receives a Pascal string and no capacity is passed, so the caller must supply enough room;
// a Str255 holds the longest possible one.
inline ComponentResult VDGetDeviceNameAndFlags(ComponentInstance vdig,
                                               unsigned char* name,
                                               uint32_t* flags) {
  return CallComponent(vdig, kVDGetDeviceNameAndFlagsSelect, name, flags);
}

inline ComponentResult VDSetCompressionOnOff(ComponentInstance vdig, bool on) {
  return CallComponent(vdig, kVDSetCompressionOnOffSelect, on);
}

// key_frame_rate is a long, 8 bytes on 64-bit Linux and macOS, so the receiving routine should
// declare long too, not int32_t.
inline ComponentResult VDSetCompression(ComponentInstance vdig,
                                        OSType type,
                                        int16_t depth,
                                        Rect* bounds,
                                        CodecQ spatial_quality,
                                        CodecQ temporal_quality,
                                        long key_frame_rate) {
  return CallComponent(vdig, kVDSetCompressionSelect, type, depth, bounds,
                       spatial_quality, temporal_quality, key_frame_rate);
}

// Only the pointer is passed. DisposeTimeBase deletes the record, so the time base must outlive
// the digitizer's use of it.
inline ComponentResult VDSetTimeBase(ComponentInstance vdig,
                                     TimeBase time_base) {
  return CallComponent(vdig, kVDSetTimeBaseSelect, time_base);
}

// rate is 16.16 fixed point: 29.97 frames per second is about 1964114 (0x1DF852). A plain 30 would
// ask for 30/65536 of a frame per second.
inline ComponentResult VDSetFrameRate(ComponentInstance vdig, Fixed rate) {
  return CallComponent(vdig, kVDSetFrameRateSelect, rate);
}

// A handle can be resized by the receiver, so read *description again after the call; a pointer
// taken before it may dangle.
inline ComponentResult VDGetImageDescription(
    ComponentInstance vdig,
    ImageDescriptionHandle description) {
  return CallComponent(vdig, kVDGetImageDescriptionSelect, description);
}

// The results come back through the pointers. *data refers to the digitizer's own buffer, so
// finish with the bytes or copy them, then return the buffer through VDReleaseCompressBuffer
// instead of freeing it.
inline ComponentResult VDCompressDone(ComponentInstance vdig,
                                      uint8_t* queued_count,
                                      Ptr* data,
                                      long* size,
                                      uint8_t* similarity,
                                      TimeRecord* time) {
  return CallComponent(vdig, kVDCompressDoneSelect, queued_count, data, size,
                       similarity, time);
}

// Pass the pointer exactly as VDCompressDone gave it, not one advanced through the data, since it
// is all that names the buffer.
inline ComponentResult VDReleaseCompressBuffer(ComponentInstance vdig,
                                               Ptr buffer) {
  return CallComponent(vdig, kVDReleaseCompressBufferSelect, buffer);
}

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_VIDEO_DIGITIZER_H_
