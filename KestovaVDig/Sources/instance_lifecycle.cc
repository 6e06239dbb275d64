// Opening and closing an instance: the instance record, the host bridge and
// the image description built for the bridge's pictures.
#include <cstring>
#include <new>

#include "KestovaVDig/Sources/HostAppBridge.h"
#include "KestovaVDig/Sources/KestovaVDig.h"
#include "KestovaVDig/Sources/logging.h"
#include "platform/toolbox/fixed_point.h"
#include "platform/toolbox/gestalt.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"

using toolbox::ComponentInstance;
using toolbox::ComponentResult;
using toolbox::FourCC;
using toolbox::ImageDescription;
using toolbox::ImageDescriptionHandle;
using toolbox::ImageDescriptionOf;
using toolbox::MemError;
using toolbox::memFullErr;
using toolbox::noErr;
using toolbox::OSErr;
using toolbox::OSType;
using toolbox::Size;

namespace {

// In the binary-coded decimal form of Gestalt's system version: 0x1048 is 10.4.8.
constexpr int32_t kMinimumSystemVersion = 0x1048;
constexpr char kInputName[] = "Kestova Video Source";

// Extension payloads, in native byte order like the atoms that carry them.
#pragma pack(push, 2)
struct FieldInfo {
  uint8_t fields;
  uint8_t ordering;
};
// Each measure is a fraction, numerator before denominator.
struct CleanAperture {
  int32_t width_n, width_d, height_n, height_d;
  int32_t horizontal_offset_n, horizontal_offset_d;
  int32_t vertical_offset_n, vertical_offset_d;
};
struct PixelAspectRatio {
  int32_t horizontal_spacing, vertical_spacing;
};
struct ColorInfo {
  OSType type;
  uint16_t primaries, transfer_function, matrix;
};
#pragma pack(pop)
// The structs are handed over as raw bytes with their sizeof, so padding would alter the payload:
// without the 2-byte packing, ColorInfo would grow from 10 bytes to 12.
static_assert(sizeof(FieldInfo) == 2 && sizeof(CleanAperture) == 32 &&
              sizeof(PixelAspectRatio) == 8 && sizeof(ColorInfo) == 10);

// Builds the description into storage->image_description, which holds it
// from the moment it exists so that Close frees it whatever fails later.
OSErr MakeImageDescription(VDig storage) {
  // Cleared memory, so a field not set below stays 0.
  ImageDescriptionHandle description =
      toolbox::NewHandleClear(sizeof(ImageDescription));
  if (!description) {
    return MemError();
  }
  storage->image_description = description;
  // d points into the handle's block, which may move when an extension makes it grow. Keep every
  // use of d ahead of the extension loop.
  ImageDescription* d = ImageDescriptionOf(description);
  d->idSize = sizeof(ImageDescription);
  d->cType = kKestovaVDigPixelFormat;
  d->version = 2;
  d->vendor = static_cast<int32_t>(FourCC("dts "));
  d->spatialQuality = 0x400;
  // 72 dots per inch as 16.16 fixed point.
  d->hRes = 72 * toolbox::kFixedOne;
  d->vRes = 72 * toolbox::kFixedOne;
  d->frameCount = 1;
  d->depth = 24;
  // -1 means that the pictures carry no colour table.
  d->clutID = -1;
  toolbox::Str255 name;
  if (OSErr error = toolbox::GetComponentIndString(storage->self, name,
                                                   kKestovaVDigStringList, 2)) {
    return error;
  }
  // The name goes through a C string so that the copy can be given the size of d->name, which a
  // Str255 may exceed.
  toolbox::CopyCStringToPascal(toolbox::PascalToString(name).c_str(), d->name,
                               sizeof(d->name));

  // One field per frame, that is progressive pictures, so the ordering stays 0.
  const FieldInfo field{1, 0};
  // The whole picture, uncropped: width and height over 1, both offsets 0/1.
  const CleanAperture aperture{
      kKestovaVDigWidth, 1, kKestovaVDigHeight, 1, 0, 1, 0, 1};
  const PixelAspectRatio aspect{1, 1};
  const ColorInfo color{FourCC("nclc"), 6, 1, 6};
  struct {
    OSType type;
    const void* data;
    Size size;
  } const extensions[] = {
      {FourCC("fiel"), &field, sizeof(field)},
      {FourCC("clap"), &aperture, sizeof(aperture)},
      {FourCC("pasp"), &aspect, sizeof(aspect)},
      {FourCC("nclc"), &color, sizeof(color)},
  };
  for (const auto& extension : extensions) {
    if (OSErr error = toolbox::AddImageDescriptionExtension(
            description, extension.data, extension.size, extension.type)) {
      return error;
    }
  }
  return noErr;
}

}  // namespace

// A failure before the record is allocated leaves nothing behind. Once SetComponentInstanceStorage
// has run, whatever exists hangs on the record, and the later error returns leave it there for
// Close to free.
ComponentResult KestovaVDigOpen(VDig, ComponentInstance self) {
  LogInfo("KestovaVDigOpen");
  int32_t version = 0;
  // A failed Gestalt call is treated like a system that is too old.
  if (toolbox::Gestalt(toolbox::gestaltSystemVersion, &version) != noErr ||
      version < kMinimumSystemVersion) {
    return -1;
  }
  // The count includes the instance being opened, hence 2 and not 1.
  if (toolbox::CountComponentInstances(self) >= 2) {
    LogInfo("Only one instance allowed");
    return -1;
  }
  // Zeroed, so that Close finds null for whatever Open did not get to make.
  auto* storage =
      reinterpret_cast<VDig>(toolbox::NewPtrClear(sizeof(KestovaVDigGlobals)));
  if (!storage) {
    LogError("Open failed %d", MemError());
    return MemError();
  }
  storage->self = self;
  toolbox::SetComponentInstanceStorage(self, storage);

  // With nothrow, a lack of memory becomes an error code instead of an exception leaving the
  // component.
  storage->bridge = new (std::nothrow) HostAppBridge;
  if (!storage->bridge) {
    LogError("Open failed %d", memFullErr);
    return memFullErr;
  }
  // The results are kept and tested together so that the size and format are still requested when
  // opening fails.
  bool opened = storage->bridge->Open();
  bool sized =
      storage->bridge->SetFrameSize(kKestovaVDigWidth, kKestovaVDigHeight);
  bool formatted = storage->bridge->SetPixelFormat(kKestovaVDigPixelFormat);
  if (opened && sized && formatted) {
    // The cleared record makes input_name empty, so this writes from its start; the bound leaves a
    // byte for the terminator.
    std::strncat(storage->input_name, kInputName,
                 sizeof(storage->input_name) - 1);
    if (OSErr error = MakeImageDescription(storage)) {
      LogError("Open failed %d", error);
      return error;
    }
    // A Rect is top, left, bottom, right, so the height comes before the width.
    storage->max_src_rect = {0, 0, kKestovaVDigHeight, kKestovaVDigWidth};
    storage->digitizer_rect = storage->max_src_rect;
    storage->levels = kKestovaVDigDefaultLevels;
  } else {
    // Open still succeeds, as applications expect, but the user must learn
    // why the picture stays grey.
    LogError(
        "No frame file in the private runtime folder; no pictures will "
        "arrive from the host");
  }
  LogInfo("Successfully opened");
  return noErr;
}

ComponentResult KestovaVDigClose(VDig storage, ComponentInstance) {
  LogInfo("KestovaVDigClose");
  // There is no record if Open failed before allocating one.
  if (!storage) {
    return noErr;
  }
  if (storage->image_description) {
    toolbox::DisposeHandle(storage->image_description);
  }
  // The bridge goes first because its pointer lies in the record freed next. Deleting null is
  // harmless, which covers an Open that could not make the bridge.
  delete storage->bridge;
  toolbox::DisposePtr(reinterpret_cast<toolbox::Ptr>(storage));
  return noErr;
}
