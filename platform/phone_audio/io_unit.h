// The phone's input/output units: the voice-processing unit (echo
// cancelling) and the plain one, each joining the microphone (bus 1) and the
// loudspeaker (bus 0) of the installed Backend. A unit runs its callbacks on
// an I/O thread of its own, one tick of 20 ms (160 frames at 8 kHz) at a
// time: first the input callback, inside which the client renders bus 1 to
// get the recorded frames, then the render callback for the frames to play.
//
// The calls mirror the platform's: each answers a status, kParamErr for a
// null handle. They are made on the main thread, except RenderUnit, which
// belongs inside the unit's input callback.
#ifndef PLATFORM_PHONE_AUDIO_IO_UNIT_H_
#define PLATFORM_PHONE_AUDIO_IO_UNIT_H_

#include "platform/phone_audio/types.h"

namespace phone_audio {

class UnitComponent;
class IOUnit;

// The unit kind that |description| names, or null when there is none.
const UnitComponent* FindUnitComponent(const UnitDescription& description);
OSStatus NewUnit(const UnitComponent* component, IOUnit** unit);

// Input on the input scope of bus 1, output on the output scope of bus 0.
OSStatus EnableUnitIO(IOUnit* unit, Scope scope, uint32 bus, bool enable);
// The client's formats: the output scope of bus 1 (what recording yields)
// and the input scope of bus 0 (what the render callback gives). The
// hardware runs 8 kHz 16-bit mono signed packed linear PCM and takes no
// other format (kUnitFormatNotSupported).
OSStatus SetUnitStreamFormat(IOUnit* unit,
                             Scope scope,
                             uint32 bus,
                             const StreamFormat& format);
// On the input scope of bus 0.
OSStatus SetUnitRenderCallback(IOUnit* unit,
                               Scope scope,
                               uint32 bus,
                               const RenderCallback& callback);
// On the global scope of bus 1.
OSStatus SetUnitInputCallback(IOUnit* unit,
                              Scope scope,
                              uint32 bus,
                              const RenderCallback& callback);
OSStatus InitializeUnit(IOUnit* unit);
// Renders the recorded frames of bus 1. A buffer whose data pointer is null
// is pointed at the unit's own memory, valid until the input callback
// returns; otherwise the frames are copied into it. Inside the input
// callback only (kUnitCannotDoInCurrentContext elsewhere).
OSStatus RenderUnit(IOUnit* unit,
                    uint32 bus,
                    uint32 frames,
                    component::AudioBufferList_t* data);
// Starting a running unit, or stopping one that is not, does nothing.
OSStatus StartUnit(IOUnit* unit);
// Synchronous: once it returns no callback of the unit runs or will run.
OSStatus StopUnit(IOUnit* unit);
// Stops the unit and frees it.
OSStatus DisposeUnit(IOUnit* unit);

}  // namespace phone_audio

#endif  // PLATFORM_PHONE_AUDIO_IO_UNIT_H_
