// The video digitizer plug-in: one instance record per open instance and one
// exported function per request, all called by the component manager on the
// capture application's thread, one request at a time per instance. The
// entry point KestovaVDigComponentDispatch routes each request.
#ifndef KESTOVAVDIG_SOURCES_KESTOVAVDIG_H_
#define KESTOVAVDIG_SOURCES_KESTOVAVDIG_H_

#include <cstdint>

#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/image_description.h"
#include "platform/toolbox/time_base.h"
#include "platform/toolbox/types.h"
#include "platform/toolbox/video_digitizer.h"

class HostAppBridge;

// C linkage keeps the names unmangled, so a routine can be looked up by its plain name in the
// loaded library, and default visibility exports it even when the library is built with hidden
// symbols.
#define KESTOVA_VDIG_EXPORT extern "C" __attribute__((visibility("default")))

// The plug-in serves one size of picture in one format.
inline constexpr int16_t kKestovaVDigWidth = 320;
inline constexpr int16_t kKestovaVDigHeight = 240;
inline constexpr toolbox::OSType kKestovaVDigPixelFormat =
    toolbox::FourCC("2vuy");
// Time values of the plug-in are in this scale.
inline constexpr toolbox::TimeScale kKestovaVDigTimeScale = 2997;
// The component's string list: 1 the device name, 2 the description's name.
inline constexpr int16_t kKestovaVDigStringList = 200;

// Picture levels: stored and reported, never applied.
struct KestovaVDigLevels {
  uint16_t black_level;
  uint16_t white_level;
  uint16_t brightness;
  uint16_t hue;
  uint16_t saturation;
  uint16_t contrast;
  uint16_t sharpness;
};
// Positional, in member order, so reordering the struct would silently swap defaults. The 16-bit
// scale runs to 65535: brightness 32767 is about half of it and white level 58981 about nine
// tenths.
inline constexpr KestovaVDigLevels kKestovaVDigDefaultLevels = {
    0, 58981, 32767, 31456, 35388, 57670, 64224};

// Allocated zero-filled by the memory manager, so it holds plain data only.
struct KestovaVDigGlobals {
  toolbox::ComponentInstance self;
  toolbox::Rect max_src_rect;
  toolbox::Rect digitizer_rect;
  char input_name[36];
  toolbox::OSType compression_type;
  int16_t depth;
  toolbox::Rect compression_bounds;
  toolbox::CodecQ spatial_quality;
  toolbox::CodecQ temporal_quality;
  int32_t key_frame_rate;
  toolbox::ImageDescriptionHandle image_description;
  // Off after opening. While it is off, set-compression, the async frame request, the release of a
  // buffer, the time code and compress-done answer badCallOrderErr.
  bool compression_on;
  toolbox::TimeBase time_base;
  // 16.16 fixed point, so 15 frames a second is 15 * 65536 = 0xF0000. While it is 0, the data rate
  // is reported for 30.
  toolbox::Fixed frame_rate;
  toolbox::TimeRecord frame_time;
  bool started;
  // Set by set-frame-rate: the next paced frame is due at once and starts
  // the schedule anew from its own time.
  bool frame_rate_changed;
  toolbox::TimeValue next_frame_time;
  // In units of 1/2997 second: 100 at 29.97 frames a second, 5994 at 0.5, and at 15 the quotient
  // 199.8 is rounded to 200.
  toolbox::TimeValue frame_duration;
  toolbox::TimeRecord time_code_time;
  toolbox::TimeCodeDef time_code_def;
  toolbox::TimeCodeRecord time_code;
  // Both flag words are 0 after opening and take their values when the digitizer info is asked
  // for; until then the current flags request reports 0.
  uint32_t input_current_flags;
  uint32_t output_current_flags;
  uint32_t capture_flags;
  KestovaVDigLevels levels;
  // No destructor runs for a record that is plain zero-filled memory, so the bridge has to be
  // deleted by hand before the record is released.
  HostAppBridge* bridge;  // owned
};

using VDig = KestovaVDigGlobals*;

// Lifecycle.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigComponentDispatch(
    toolbox::ComponentParameters* params,
    void* storage);
// Refuses with -1 a second instance while one is open and a system version below 0x1048, with
// resNotFound a missing description name and with memFullErr a failed allocation. A missing frame
// file does not fail it: the instance then delivers grey pictures.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigOpen(
    VDig storage,
    toolbox::ComponentInstance self);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigClose(
    VDig storage,
    toolbox::ComponentInstance self);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigCanDo(VDig storage,
                                                              int16_t selector);
// Interface version 2 in the high half and 1 in the low half: 0x00020001.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigVersion();

// Source and digitizer rectangles.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetMaxSrcRect(VDig storage, int16_t standard, toolbox::Rect* rect);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetActiveSrcRect(
    VDig storage,
    int16_t standard,
    toolbox::Rect* rect);
// Accepts a non-empty rectangle inside the 320x240 source, for instance top 10, left 20, bottom
// 100, right 200. A null pointer, an empty rectangle or an edge outside, such as bottom 241, gives
// qtParamErr.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetDigitizerRect(
    VDig storage,
    toolbox::Rect* rect);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetDigitizerRect(
    VDig storage,
    toolbox::Rect* rect);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetVBlankRect(VDig storage, int16_t standard, toolbox::Rect* rect);

// Picture levels, stored and reported only.
#define KESTOVA_VDIG_LEVEL(Name)                                     \
  KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSet##Name( \
      VDig storage, uint16_t* value);                                \
  KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGet##Name( \
      VDig storage, uint16_t* value);
KESTOVA_VDIG_LEVEL(Brightness)
KESTOVA_VDIG_LEVEL(Contrast)
KESTOVA_VDIG_LEVEL(Hue)
KESTOVA_VDIG_LEVEL(Sharpness)
KESTOVA_VDIG_LEVEL(Saturation)
KESTOVA_VDIG_LEVEL(BlackLevelValue)
KESTOVA_VDIG_LEVEL(WhiteLevelValue)
#undef KESTOVA_VDIG_LEVEL
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetVideoDefaults(
    VDig storage,
    uint16_t* black_level,
    uint16_t* white_level,
    uint16_t* brightness,
    uint16_t* hue,
    uint16_t* saturation,
    uint16_t* contrast,
    uint16_t* sharpness);

// Digitizer and inputs.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetDigitizerInfo(
    VDig storage,
    toolbox::DigitizerInfo* info);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetCurrentFlags(
    VDig storage,
    uint32_t* input_flags,
    uint32_t* output_flags);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetPLLFilterType(
    VDig storage,
    int16_t type);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetPLLFilterType(
    VDig storage,
    int16_t* type);
// Reports the index of the last input rather than a count, so 0 stands for one input.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetNumberOfInputs(
    VDig storage,
    int16_t* last);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetInputFormat(VDig storage, int16_t input, int16_t* format);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetInput(VDig storage,
                                                                 int16_t input);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetInput(
    VDig storage,
    int16_t* input);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetInputStandard(
    VDig storage,
    int16_t standard);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetInputName(VDig storage, long input, unsigned char* name);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetDeviceNameAndFlags(
    VDig storage,
    unsigned char* name,
    uint32_t* flags);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetUniqueIDs(VDig storage, uint64_t* device, uint64_t* input);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSelectUniqueIDs(
    VDig storage,
    const uint64_t* device,
    const uint64_t* input);

// Compression.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetCompression(
    VDig storage,
    toolbox::OSType type,
    int16_t depth,
    toolbox::Rect* bounds,
    toolbox::CodecQ spatial_quality,
    toolbox::CodecQ temporal_quality,
    long key_frame_rate);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigCompressOneFrameAsync(
    VDig storage);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigReleaseCompressBuffer(
    VDig storage,
    toolbox::Ptr buffer);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetImageDescription(
    VDig storage,
    toolbox::ImageDescriptionHandle description);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigResetCompressSequence(
    VDig storage);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetCompressionOnOff(
    VDig storage,
    bool on);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetCompressionTypes(
    VDig storage,
    toolbox::Handle list);
// The type has to be named here: 0, which set-compression takes as the plug-in's format, gives
// noCodecErr. A null compress_time is allowed.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetCompressionTime(
    VDig storage,
    toolbox::OSType type,
    int16_t depth,
    toolbox::Rect* source,
    toolbox::CodecQ* spatial_quality,
    toolbox::CodecQ* temporal_quality,
    unsigned long* compress_time);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult
KestovaVDigGetPreferredImageDimensions(VDig storage, long* width, long* height);

// Timing and frames.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetTimeBase(
    VDig storage,
    toolbox::TimeBase time_base);
// Takes 0 to 30 frames a second. Anything else gives qtParamErr and leaves the old rate in force.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetFrameRate(
    VDig storage,
    toolbox::Fixed rate);
// The byte rate is width x height x 2 x frame rate, with the size from the image description: 320
// * 240 * 2 * 30 = 4608000. Before set-compression the description is 0x0, so the answer is 0.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetDataRate(
    VDig storage,
    long* milliseconds_per_frame,
    toolbox::Fixed* frames_per_second,
    long* bytes_per_second);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetPreferredTimeScale(
    VDig storage,
    toolbox::TimeScale* scale);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigSetDataRate(
    VDig storage,
    long bytes_per_second);
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigGetTimeCode(
    VDig storage,
    toolbox::TimeRecord* time,
    toolbox::TimeCodeDef* definition,
    toolbox::TimeCodeRecord* time_code);
// The unpaced flag makes each compress-done deliver a picture and holds the time code still; the
// starting flag brings pacing back and restarts the time code with the next frame.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigCaptureStateChanging(
    VDig storage,
    uint32_t flags);
// Resets its outputs on every call, also when it fails: one frame queued, null data, size 0. Null
// data together with noErr means that there is no frame now. The data points into the mapped file,
// so the picture can change while it is being read.
KESTOVA_VDIG_EXPORT toolbox::ComponentResult KestovaVDigCompressDone(
    VDig storage,
    uint8_t* queued_count,
    toolbox::Ptr* data,
    long* size,
    uint8_t* similarity,
    toolbox::TimeRecord* time);

// The time code `frames` frames after the first paced frame.
toolbox::TimeCodeRecord KestovaVDigTimeCodeForFrame(
    uint64_t frames,
    const toolbox::TimeCodeDef& definition);

#endif  // KESTOVAVDIG_SOURCES_KESTOVAVDIG_H_
