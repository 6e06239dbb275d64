// The digitizer requests other than frame delivery: rectangles, levels,
// inputs, compression settings, timing and names.
#include <cmath>
#include <cstring>
#include <string>

#include "KestovaVDig/Sources/KestovaVDig.h"
#include "KestovaVDig/Sources/logging.h"
#include "platform/toolbox/fixed_point.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"

using toolbox::badCallOrderErr;
using toolbox::CodecQ;
using toolbox::ComponentResult;
using toolbox::digiUnimpErr;
using toolbox::Fixed;
using toolbox::Handle;
using toolbox::ImageDescription;
using toolbox::ImageDescriptionOf;
using toolbox::MemError;
using toolbox::noCodecErr;
using toolbox::noErr;
using toolbox::OSErr;
using toolbox::OSType;
using toolbox::qtParamErr;
using toolbox::Rect;

namespace {

// Fixed is 16.16, so 30 frames per second is 30 * 65536 = 1966080, or 0x1E0000.
constexpr Fixed kMaximumFrameRate = 30 * toolbox::kFixedOne;

// Zero and negative extents both count as empty.
bool IsEmpty(const Rect& rect) {
  return rect.bottom <= rect.top || rect.right <= rect.left;
}

// Edges may coincide, so a rectangle contains itself.
bool Contains(const Rect& outer, const Rect& inner) {
  return inner.top >= outer.top && inner.left >= outer.left &&
         inner.bottom <= outer.bottom && inner.right <= outer.right;
}

}  // namespace

// Besides answering, this stores the rectangle that GetActiveSrcRect, SetDigitizerRect and
// GetDigitizerInfo read, so a caller should ask for it before those. Only standard 0 is accepted,
// and a refused call changes nothing.
ComponentResult KestovaVDigGetMaxSrcRect(VDig storage,
                                         int16_t standard,
                                         Rect* rect) {
  if (standard != 0) {
    return qtParamErr;
  }
  *rect = {0, 0, kKestovaVDigHeight, kKestovaVDigWidth};
  storage->max_src_rect = *rect;
  return noErr;
}

ComponentResult KestovaVDigGetActiveSrcRect(VDig storage,
                                            int16_t standard,
                                            Rect* rect) {
  if (standard != 0) {
    LogInfo("KestovaVDigGetActiveSrcRect - returned qtParamErr");
    return qtParamErr;
  }
  // An empty stored rectangle means that the maximum has not been set yet, hence a call-order
  // error and not a parameter error.
  if (IsEmpty(storage->max_src_rect)) {
    return badCallOrderErr;
  }
  *rect = storage->max_src_rect;
  return noErr;
}

// The new rectangle must be non-empty and lie within max_src_rect; the full maximum is allowed.
// While max_src_rect is empty, no rectangle can pass. SetCompression later takes the image size
// from the value stored here.
ComponentResult KestovaVDigSetDigitizerRect(VDig storage, Rect* rect) {
  if (!rect || IsEmpty(*rect) || !Contains(storage->max_src_rect, *rect)) {
    return qtParamErr;
  }
  LogInfo("KestovaVDigSetDigitizerRect (%d,%d) - (%d,%d)", rect->top,
          rect->left, rect->bottom, rect->right);
  storage->digitizer_rect = *rect;
  return noErr;
}

ComponentResult KestovaVDigGetDigitizerRect(VDig storage, Rect* rect) {
  *rect = storage->digitizer_rect;
  return noErr;
}

// Reports an empty rectangle for whatever standard is passed, without checking it.
ComponentResult KestovaVDigGetVBlankRect(VDig, int16_t, Rect* rect) {
  *rect = {0, 0, 0, 0};
  return noErr;
}

// Each use defines a setter and a getter for one field of storage->levels. The value is stored as
// given, with no range check, so the getter returns exactly what was last set. Both dereference
// value, which must not be null.
#define KESTOVA_VDIG_LEVEL(Name, field)                                 \
  ComponentResult KestovaVDigSet##Name(VDig storage, uint16_t* value) { \
    storage->levels.field = *value;                                     \
    return noErr;                                                       \
  }                                                                     \
  ComponentResult KestovaVDigGet##Name(VDig storage, uint16_t* value) { \
    *value = storage->levels.field;                                     \
    return noErr;                                                       \
  }
// The first argument becomes part of the function names, which must match the VD lines of the
// dispatch table.
KESTOVA_VDIG_LEVEL(Brightness, brightness)
KESTOVA_VDIG_LEVEL(Contrast, contrast)
KESTOVA_VDIG_LEVEL(Hue, hue)
KESTOVA_VDIG_LEVEL(Sharpness, sharpness)
KESTOVA_VDIG_LEVEL(Saturation, saturation)
KESTOVA_VDIG_LEVEL(BlackLevelValue, black_level)
KESTOVA_VDIG_LEVEL(WhiteLevelValue, white_level)
#undef KESTOVA_VDIG_LEVEL

ComponentResult KestovaVDigGetVideoDefaults(VDig,
                                            uint16_t* black_level,
                                            uint16_t* white_level,
                                            uint16_t* brightness,
                                            uint16_t* hue,
                                            uint16_t* saturation,
                                            uint16_t* contrast,
                                            uint16_t* sharpness) {
  // These come from the constant defaults, not from storage: levels changed by a caller do not
  // alter the answer, and asking does not reset them.
  const KestovaVDigLevels& defaults = kKestovaVDigDefaultLevels;
  *black_level = defaults.black_level;
  *white_level = defaults.white_level;
  *brightness = defaults.brightness;
  *hue = defaults.hue;
  *saturation = defaults.saturation;
  *contrast = defaults.contrast;
  *sharpness = defaults.sharpness;
  return noErr;
}

ComponentResult KestovaVDigGetDigitizerInfo(VDig storage,
                                            toolbox::DigitizerInfo* info) {
  // NTSC, component input, colour; the current input also has signal lock.
  constexpr uint32_t kInputCapabilities = 0x1401;
  constexpr uint32_t kInputCurrent = 0x80001401;
  // 32-bit output, compresses, compresses only, needs no copy.
  constexpr uint32_t kOutputFlags = 0x98000020;
  *info = {};
  // Fields not assigned below stay zero from the reset above.
  info->inputCapabilityFlags = kInputCapabilities;
  info->outputCapabilityFlags = kOutputFlags;
  info->inputCurrentFlags = kInputCurrent;
  info->outputCurrentFlags = kOutputFlags;
  // max_src_rect starts at (0,0), so its bottom and right edges are the height and width.
  info->maxDestHeight = storage->max_src_rect.bottom;
  info->maxDestWidth = storage->max_src_rect.right;
  // KestovaVDigGetCurrentFlags answers from these two copies, so keep them equal to what info
  // reports.
  storage->input_current_flags = kInputCurrent;
  storage->output_current_flags = kOutputFlags;
  return noErr;
}

ComponentResult KestovaVDigGetCurrentFlags(VDig storage,
                                           uint32_t* input_flags,
                                           uint32_t* output_flags) {
  *input_flags = storage->input_current_flags;
  *output_flags = storage->output_current_flags;
  return noErr;
}

// The selector has a table entry, so the caller gets digiUnimpErr here and not
// badComponentSelector.
ComponentResult KestovaVDigSetPLLFilterType(VDig, int16_t) {
  return digiUnimpErr;
}

ComponentResult KestovaVDigGetPLLFilterType(VDig, int16_t* type) {
  *type = 0;
  return noErr;
}

// The answer is the highest input index, counted from 0, not a count: 0 means one input. The other
// input requests therefore accept index 0 alone.
ComponentResult KestovaVDigGetNumberOfInputs(VDig, int16_t* last) {
  *last = 0;
  return noErr;
}

ComponentResult KestovaVDigGetInputFormat(VDig,
                                          int16_t input,
                                          int16_t* format) {
  constexpr int16_t kComponentVideoInput = 4;
  if (input != 0) {
    return qtParamErr;
  }
  *format = kComponentVideoInput;
  return noErr;
}

// With a single input there is no choice to store; the call just checks the index.
ComponentResult KestovaVDigSetInput(VDig, int16_t input) {
  return input == 0 ? noErr : qtParamErr;
}

ComponentResult KestovaVDigGetInput(VDig, int16_t* input) {
  *input = 0;
  return noErr;
}

// The accepted standard is not recorded, so it has no effect on later requests. The source
// rectangle requests accept 0 but not 3.
ComponentResult KestovaVDigSetInputStandard(VDig, int16_t standard) {
  if (standard != 0 && standard != 3) {
    LogInfo("KestovaVDigSetInputStandard - returned qtParamErr");
    return qtParamErr;
  }
  return noErr;
}

ComponentResult KestovaVDigGetInputName(VDig storage,
                                        long input,
                                        unsigned char* name) {
  if (input != 0) {
    LogInfo("KestovaVDigGetInputName - returned qtParamErr");
    return qtParamErr;
  }
  // name must have room for a whole Str255, 256 bytes with the length byte, because that is the
  // limit given to the copy.
  toolbox::CopyCStringToPascal(storage->input_name, name,
                               sizeof(toolbox::Str255));
  return noErr;
}

ComponentResult KestovaVDigGetDeviceNameAndFlags(VDig storage,
                                                 unsigned char* name,
                                                 uint32_t* flags) {
  // On an error the function returns before *flags is written, so flags holds an answer only with
  // noErr.
  if (OSErr error = toolbox::GetComponentIndString(storage->self, name,
                                                   kKestovaVDigStringList, 1)) {
    return error;
  }
  *flags = 1;
  return noErr;
}

// Neither output is written, so the caller must not read them after this error.
ComponentResult KestovaVDigGetUniqueIDs(VDig, uint64_t*, uint64_t*) {
  LogInfo("KestovaVDigGetUniqueIDs");
  return digiUnimpErr;
}

ComponentResult KestovaVDigSelectUniqueIDs(VDig,
                                           const uint64_t*,
                                           const uint64_t*) {
  LogInfo("KestovaVDigSelectUniqueIDs");
  return digiUnimpErr;
}

// Stores the compression settings and brings the image description in line with the digitizer
// rectangle. Compression must have been switched on first with KestovaVDigSetCompressionOnOff.
// Both early returns come before the first store, so a refused call leaves the former settings
// whole.
ComponentResult KestovaVDigSetCompression(VDig storage,
                                          OSType type,
                                          int16_t depth,
                                          Rect* bounds,
                                          CodecQ spatial_quality,
                                          CodecQ temporal_quality,
                                          long key_frame_rate) {
  if (!storage->compression_on) {
    return badCallOrderErr;
  }
  // A caller may pass no bounds; the stored ones then stay as they are.
  const Rect chosen = bounds ? *bounds : storage->compression_bounds;
  LogInfo(
      "KestovaVDigSetCompression\nCompress type: %d\nDepth: %d\nSpatial "
      "quality: %d\nTemporal quality: %d\nKey-frame rate: %d\nBounds: "
      "(%d,%d)-(%d,%d)",
      static_cast<int>(type), depth, static_cast<int>(spatial_quality),
      static_cast<int>(temporal_quality), static_cast<int>(key_frame_rate),
      chosen.top, chosen.left, chosen.bottom, chosen.right);
  // Type 0 asks for the default: it selects the one supported format and replaces the caller's
  // qualities and key-frame rate, but keeps the depth and bounds. A nonzero type must be that
  // format itself, and then the caller's values are kept.
  if (type == 0) {
    spatial_quality = 0x400;
    temporal_quality = 0;
    key_frame_rate = 0;
  } else if (type != kKestovaVDigPixelFormat) {
    LogInfo("KestovaVDigSetCompression - noCodecErr");
    return noCodecErr;
  }
  storage->compression_type = kKestovaVDigPixelFormat;
  // Depth 0 stands for the default of 24; other depths are stored unchecked.
  storage->depth = depth == 0 ? 24 : depth;
  storage->compression_bounds = chosen;
  storage->spatial_quality = spatial_quality;
  storage->temporal_quality = temporal_quality;
  storage->key_frame_rate = static_cast<int32_t>(key_frame_rate);
  // Without a description the settings above are still stored. The size comes from digitizer_rect,
  // not from the bounds passed in: top 10, left 20, bottom 250 and right 340 give a width of 320
  // and a height of 240. A later change of the rectangle reaches the description only when this
  // function runs again.
  if (toolbox::ImageDescriptionHandle description =
          storage->image_description) {
    const Rect& rect = storage->digitizer_rect;
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    ImageDescriptionOf(description)->width = static_cast<int16_t>(width);
    ImageDescriptionOf(description)->height = static_cast<int16_t>(height);
    // The same size is also set as properties, which take the full 32-bit values, while the
    // description's own fields are 16 bits wide. Keep the two pairs equal.
    toolbox::ICMImageDescriptionSetProperty(
        description, toolbox::kQTPropertyClass_ImageDescription,
        toolbox::FourCC("encw"), sizeof(width), &width);
    toolbox::ICMImageDescriptionSetProperty(
        description, toolbox::kQTPropertyClass_ImageDescription,
        toolbox::FourCC("ench"), sizeof(height), &height);
  }
  return noErr;
}

ComponentResult KestovaVDigCompressOneFrameAsync(VDig storage) {
  // Frames are always ready: there is nothing to start.
  return storage->compression_on ? noErr : badCallOrderErr;
}

ComponentResult KestovaVDigReleaseCompressBuffer(VDig storage, toolbox::Ptr) {
  // Frames are never copied: there is nothing to release.
  return storage->compression_on ? noErr : badCallOrderErr;
}

// Copies the description into the caller's handle, which is resized to fit, so its former size
// does not matter. The caller gets its own copy, and later changes by SetCompression do not show
// in it.
ComponentResult KestovaVDigGetImageDescription(
    VDig storage,
    toolbox::ImageDescriptionHandle description) {
  if (!storage->image_description) {
    return badCallOrderErr;
  }
  toolbox::Size size = toolbox::GetHandleSize(storage->image_description);
  toolbox::SetHandleSize(description, size);
  // SetHandleSize returns nothing; MemError reports on the latest memory call, so it has to be
  // read before another one is made.
  if (OSErr error = MemError()) {
    return error;
  }
  // Both handles are dereferenced only now, because resizing can move a block and leave an earlier
  // pointer stale.
  std::memcpy(*description, *storage->image_description, size);
  return noErr;
}

ComponentResult KestovaVDigResetCompressSequence(VDig) {
  return noErr;
}

// This switch gates SetCompression, CompressOneFrameAsync, ReleaseCompressBuffer and GetTimeCode,
// which return badCallOrderErr while it is off. Turning it off keeps the stored settings.
ComponentResult KestovaVDigSetCompressionOnOff(VDig storage, bool on) {
  LogInfo("KestovaVDigSetCompressionOnOff - %s", on ? "ON" : "OFF");
  storage->compression_on = on;
  return noErr;
}

// Fills the caller's handle with a list of one entry, the supported pixel format. The handle's
// state is saved first and put back on both the failing and the successful way out, so a caller's
// locked handle comes back locked.
ComponentResult KestovaVDigGetCompressionTypes(VDig storage, Handle list) {
  LogInfo("KestovaVDigGetCompressionTypes");
  int8_t state = toolbox::HGetState(list);
  // A locked block cannot move, which could keep it from growing.
  toolbox::HUnlock(list);
  toolbox::SetHandleSize(list, sizeof(toolbox::VDCompressionList));
  if (OSErr error = MemError()) {
    toolbox::HSetState(list, state);
    return error;
  }
  // Locked from here on, so that the block stays in place while entry points into it.
  toolbox::HLock(list);
  // The codec may be absent. The entry is then still returned with a null codec, and its name
  // comes from the image description, or is empty when there is none.
  toolbox::Component codec = toolbox::FindNextComponent(
      nullptr, {toolbox::kImageCompressorComponentType, kKestovaVDigPixelFormat,
                toolbox::FourCC("KeyG"), 0, 0});
  std::string name;
  if (codec) {
    name = "Uncompressed 8-bit 4:2:2";
  } else if (storage->image_description) {
    name = toolbox::PascalToString(
        ImageDescriptionOf(storage->image_description)->name);
  }
  // The pointer is taken after the resize and the lock; one taken earlier could point at the
  // block's old place.
  auto* entry = reinterpret_cast<toolbox::VDCompressionList*>(*list);
  *entry = {};
  entry->codec = codec;
  entry->cType = kKestovaVDigPixelFormat;
  // typeName and name get the same text, each limited to the size of its own field.
  toolbox::CopyCStringToPascal(name.c_str(), entry->typeName,
                               sizeof(entry->typeName));
  toolbox::CopyCStringToPascal(name.c_str(), entry->name, sizeof(entry->name));
  entry->formatFlags = 0x40;
  entry->compressFlags = 0x20;
  toolbox::HSetState(list, state);
  return noErr;
}

// The type must be given exactly: type 0, which SetCompression takes as the default, is refused
// here. The qualities returned are the ones SetCompression stores for type 0. Both quality
// pointers must be valid; compress_time may be null.
ComponentResult KestovaVDigGetCompressionTime(VDig,
                                              OSType type,
                                              int16_t,
                                              Rect*,
                                              CodecQ* spatial_quality,
                                              CodecQ* temporal_quality,
                                              unsigned long* compress_time) {
  if (type != kKestovaVDigPixelFormat) {
    LogInfo("KestovaVDigGetCompressionTime - returned noCodecErr");
    return noCodecErr;
  }
  LogInfo("KestovaVDigGetCompressionTime");
  *spatial_quality = 0x400;
  *temporal_quality = 0;
  if (compress_time) {
    *compress_time = 0;
  }
  return noErr;
}

ComponentResult KestovaVDigGetPreferredImageDimensions(VDig, long*, long*) {
  return digiUnimpErr;
}

ComponentResult KestovaVDigSetTimeBase(VDig storage,
                                       toolbox::TimeBase time_base) {
  // A null time base is refused and the former one stays in place.
  if (!time_base) {
    return qtParamErr;
  }
  storage->time_base = time_base;
  return noErr;
}

// Sets the rate and restarts the frame timing. Rates from 0 to 30 are accepted; a refused rate
// leaves the former rate and timing as they were.
ComponentResult KestovaVDigSetFrameRate(VDig storage, Fixed rate) {
  LogInfo("KestovaVDigSetFrameRate - %f", toolbox::Fix2X(rate));
  // Unsigned, so that negative rates count as too high.
  if (static_cast<uint32_t>(rate) > static_cast<uint32_t>(kMaximumFrameRate)) {
    return qtParamErr;
  }
  // Zero asks for the default, the maximum rate. It must be replaced before the division below,
  // which uses rate as the divisor.
  if (rate == 0) {
    rate = kMaximumFrameRate;
  }
  storage->frame_rate = rate;
  storage->next_frame_time = 0;
  // Dividing a plain integer by a Fixed with FixDiv gives a plain integer, the frame's length in
  // time-scale units: a scale of 600 at 30.0 would give 600 * 65536 / 1966080 = 20.
  storage->frame_duration = toolbox::FixDiv(kKestovaVDigTimeScale, rate);
  storage->frame_rate_changed = true;
  return noErr;
}

// The data rate is width times height times 2 bytes per pixel times the set frame rate, rounded to
// a whole number: 640 by 480 at 29.97 gives 640 * 480 * 2 * 30 = 18432000. The size comes from the
// image description, so one must exist. frames_per_second is the fixed maximum and does not follow
// the set rate.
ComponentResult KestovaVDigGetDataRate(VDig storage,
                                       long* milliseconds_per_frame,
                                       Fixed* frames_per_second,
                                       long* bytes_per_second) {
  LogInfo("KestovaVDigGetDataRate");
  if (!storage->image_description) {
    return badCallOrderErr;
  }
  const ImageDescription* description =
      ImageDescriptionOf(storage->image_description);
  *milliseconds_per_frame = 0;
  *frames_per_second = kMaximumFrameRate;
  *bytes_per_second = long{description->width} * description->height * 2 *
                      std::lround(toolbox::Fix2X(storage->frame_rate));
  return noErr;
}

// SetFrameRate computes frame_duration in this same scale, so the two must change together.
ComponentResult KestovaVDigGetPreferredTimeScale(VDig,
                                                 toolbox::TimeScale* scale) {
  *scale = kKestovaVDigTimeScale;
  return noErr;
}

// The requested rate is logged and dropped; the frame rate stays as it is.
ComponentResult KestovaVDigSetDataRate(VDig, long bytes_per_second) {
  LogInfo("KestovaVDigSetDataRate %d bps", static_cast<int>(bytes_per_second));
  return digiUnimpErr;
}

// Returns the time code values held in storage as they stand. While compression is off, none of
// the outputs is written.
ComponentResult KestovaVDigGetTimeCode(VDig storage,
                                       toolbox::TimeRecord* time,
                                       toolbox::TimeCodeDef* definition,
                                       toolbox::TimeCodeRecord* time_code) {
  LogInfo("KestovaVDigGetTimeCode");
  if (!storage->compression_on) {
    return badCallOrderErr;
  }
  *time = storage->time_code_time;
  *definition = storage->time_code_def;
  *time_code = storage->time_code;
  return noErr;
}

// The flags are stored whole, replacing the earlier ones. Only the starting bit touches started,
// so a change without that bit leaves a running capture's state alone.
ComponentResult KestovaVDigCaptureStateChanging(VDig storage, uint32_t flags) {
  storage->capture_flags = flags;
  LogInfo("KestovaVDigCaptureStateChanging %d", static_cast<int>(flags));
  if (flags & toolbox::kVDCaptureStateStarting) {
    storage->started = false;
  }
  return noErr;
}
