/*
 * Turns the C-style unit calls into IOUnit methods. A caller looks up a UnitComponent, passes it
 * to NewUnit() and uses the IOUnit pointer it gets back as the handle for the other calls, which
 * refuse null. The installed Backend owns the units, so creation and disposal go through
 * Backend::Current(), and the pointer is dead once DisposeUnit() succeeds.
 */
#include "platform/phone_audio/io_unit.h"

#include <memory>

#include "platform/phone_audio/backend.h"
#include "platform/phone_audio/clocked_unit.h"

namespace phone_audio {

class UnitComponent {
 public:
  explicit constexpr UnitComponent(bool voice_processing)
      : voice_processing_(voice_processing) {}
  bool voice_processing() const { return voice_processing_; }

 private:
  const bool voice_processing_;
};

namespace {

// Static objects, so the pointers FindUnitComponent() hands out stay valid for the whole program
// and are not the caller's to free.
constexpr UnitComponent kVoiceProcessingIO(true);
constexpr UnitComponent kRemoteIO(false);

}  // namespace

const UnitComponent* FindUnitComponent(const UnitDescription& description) {
  if (description.type != kUnitTypeOutput ||
      description.manufacturer != kUnitManufacturerApple) {
    return nullptr;
  }
  switch (description.subtype) {
    case kUnitSubTypeVoiceProcessingIO:
      return &kVoiceProcessingIO;
    case kUnitSubTypeRemoteIO:
      return &kRemoteIO;
  }
  return nullptr;
}

OSStatus NewUnit(const UnitComponent* component, IOUnit** unit) {
  Backend* backend = Backend::Current();
  if (!component || !unit)
    return kParamErr;
  if (!backend)
    return kSessionNoHardware;
  // *unit is written only on success; on this and the earlier returns it keeps the caller's value.
  if (OSStatus status = backend->Failure(Backend::Step::kUnitNew))
    return status;
  *unit = backend->AddUnit(
      std::make_unique<IOUnit>(backend, component->voice_processing()));
  return kNoErr;
}

OSStatus EnableUnitIO(IOUnit* unit, Scope scope, uint32 bus, bool enable) {
  return unit ? unit->EnableIO(scope, bus, enable) : kParamErr;
}

OSStatus SetUnitStreamFormat(IOUnit* unit,
                             Scope scope,
                             uint32 bus,
                             const StreamFormat& format) {
  return unit ? unit->SetStreamFormat(scope, bus, format) : kParamErr;
}

OSStatus SetUnitRenderCallback(IOUnit* unit,
                               Scope scope,
                               uint32 bus,
                               const RenderCallback& callback) {
  return unit ? unit->SetRenderCallback(scope, bus, callback) : kParamErr;
}

OSStatus SetUnitInputCallback(IOUnit* unit,
                              Scope scope,
                              uint32 bus,
                              const RenderCallback& callback) {
  return unit ? unit->SetInputCallback(scope, bus, callback) : kParamErr;
}

OSStatus InitializeUnit(IOUnit* unit) {
  return unit ? unit->Initialize() : kParamErr;
}

OSStatus RenderUnit(IOUnit* unit,
                    uint32 bus,
                    uint32 frames,
                    component::AudioBufferList_t* data) {
  return unit ? unit->Render(bus, frames, data) : kParamErr;
}

OSStatus StartUnit(IOUnit* unit) {
  return unit ? unit->Start() : kParamErr;
}

OSStatus StopUnit(IOUnit* unit) {
  return unit ? unit->Stop() : kParamErr;
}

OSStatus DisposeUnit(IOUnit* unit) {
  Backend* backend = Backend::Current();
  if (!unit || !backend)
    return kParamErr;
  // Disposal has to wait for the unit's tick to end, and a tick whose callback makes this call
  // cannot end until the call returns.
  if (unit->OnOwnTick())
    return kUnitCannotDoInCurrentContext;
  // A scripted failure returns before RemoveUnit(), so the unit stays alive and its handle can
  // still be used.
  if (OSStatus status = backend->Failure(Backend::Step::kUnitDispose))
    return status;
  backend->RemoveUnit(unit);
  return kNoErr;
}

}  // namespace phone_audio
