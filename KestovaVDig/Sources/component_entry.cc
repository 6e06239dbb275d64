// The component's entry point, its selector table and its registration.
#include <array>

#include "KestovaVDig/Sources/KestovaVDig.h"
#include "platform/toolbox/component_dispatch.h"

namespace {

using toolbox::ComponentRoutine;
using toolbox::ComponentRoutineOf;
using toolbox::ProcInfoType;

// One handler as the dispatcher needs it: a wrapper with a uniform signature and the description
// of its parameters. The dispatcher refuses an entry if either is zero.
struct DispatchEntry {
  ComponentRoutine function;  // null: not implemented
  ProcInfoType proc_info;
};

// The handler is a template argument, so each one gets its own wrapper, and the parameter
// description is derived from the same function and cannot drift from it.
template <auto F>
constexpr DispatchEntry Entry() {
  return {ComponentRoutineOf<F>::Call, ComponentRoutineOf<F>::kProcInfo};
}

// cdhRangeDispatch: selectors -4..-1, then the digitizer's 0..97.
struct RangeDispatch {
  std::array<DispatchEntry, 4> component;
  std::array<DispatchEntry, 98> digitizer;
};

// The table starts zeroed, so a digitizer selector without a VD line stays unimplemented. The
// component handlers stand in selector order: Version is -4, CanDo -3, Close -2 and Open -1.
constexpr RangeDispatch MakeDispatch() {
  RangeDispatch table{};
  table.component = {Entry<&KestovaVDigVersion>(), Entry<&KestovaVDigCanDo>(),
                     Entry<&KestovaVDigClose>(), Entry<&KestovaVDigOpen>()};
// VD(GetHue) stores the entry of KestovaVDigGetHue at index kVDGetHueSelect. The table is built at
// compile time, so an index past its end stops the build.
#define VD(Name) \
  table.digitizer[toolbox::kVD##Name##Select] = Entry<&KestovaVDig##Name>()
  VD(GetMaxSrcRect);
  VD(GetActiveSrcRect);
  VD(SetDigitizerRect);
  VD(GetDigitizerRect);
  VD(GetVBlankRect);
  VD(SetBrightness);
  VD(GetBrightness);
  VD(SetContrast);
  VD(SetHue);
  VD(SetSharpness);
  VD(SetSaturation);
  VD(GetContrast);
  VD(GetHue);
  VD(GetSharpness);
  VD(GetSaturation);
  VD(GetDigitizerInfo);
  VD(GetCurrentFlags);
  VD(SetPLLFilterType);
  VD(GetPLLFilterType);
  VD(SetBlackLevelValue);
  VD(GetBlackLevelValue);
  VD(SetWhiteLevelValue);
  VD(GetWhiteLevelValue);
  VD(GetVideoDefaults);
  VD(GetNumberOfInputs);
  VD(GetInputFormat);
  VD(SetInput);
  VD(GetInput);
  VD(SetInputStandard);
  VD(SetCompression);
  VD(CompressOneFrameAsync);
  VD(CompressDone);
  VD(ReleaseCompressBuffer);
  VD(GetImageDescription);
  VD(ResetCompressSequence);
  VD(SetCompressionOnOff);
  VD(GetCompressionTypes);
  VD(SetTimeBase);
  VD(SetFrameRate);
  VD(GetDataRate);
  VD(GetPreferredTimeScale);
  VD(SetDataRate);
  VD(GetTimeCode);
  VD(GetCompressionTime);
  VD(GetPreferredImageDimensions);
  VD(GetInputName);
  VD(GetDeviceNameAndFlags);
  VD(CaptureStateChanging);
  VD(GetUniqueIDs);
  VD(SelectUniqueIDs);
#undef VD
  return table;
}

constexpr RangeDispatch kDispatch = MakeDispatch();

// The selector's entry, or null when the selector is outside the table.
const DispatchEntry* Lookup(int16_t selector) {
  // The shift keeps the sign: 0..255 give 0, negative selectors give a negative range, and 256 or
  // more give a positive one, which has no table.
  int range = selector >> 8;
  if (range == 0) {
    int index = selector & 0xFF;
    return index < static_cast<int>(kDispatch.digitizer.size())
               ? &kDispatch.digitizer[index]
               : nullptr;
  }
  if (range < 0) {
    // Adding 4 maps -4 to index 0 and -1 to index 3; -5 becomes -1 and is refused.
    int index = selector + static_cast<int>(kDispatch.component.size());
    return index >= 0 ? &kDispatch.component[index] : nullptr;
  }
  return nullptr;
}

// The count 2 in ComponentResources matches this array, so change both together.
const char* const kStrings[] = {"Kestova Camera", "Kestova 4:2:2"};

}  // namespace

toolbox::ComponentResult KestovaVDigComponentDispatch(
    toolbox::ComponentParameters* params,
    void* storage) {
  const DispatchEntry* entry = Lookup(params->what);
  if (!entry || !entry->function || !entry->proc_info) {
    return toolbox::badComponentSelector;
  }
  return toolbox::CallComponentFunctionWithStorageProcInfo(
      storage, params, entry->function, entry->proc_info);
}

// Uses the dispatcher's own lookup, so a selector without a handler answers 0 here and
// badComponentSelector there. The result is 1 or 0, not an error code.
toolbox::ComponentResult KestovaVDigCanDo(VDig, int16_t selector) {
  const DispatchEntry* entry = Lookup(selector);
  return entry && entry->function;
}

toolbox::ComponentResult KestovaVDigVersion() {
  return 0x20001;
}

// The registration the component manager reads when it loads the library.
KESTOVA_VDIG_EXPORT const toolbox::ComponentResource ComponentResources = {
    {toolbox::kVideoDigitizerComponentType, toolbox::FourCC("Kvdg"),
     toolbox::FourCC("Trev"), 0, 0},
    "KestovaVDigComponentDispatch",
    kKestovaVDigStringList,
    kStrings,
    2,
};
