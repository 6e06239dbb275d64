// Hardware output units, the one kind of audio unit the library has. A unit
// is bound to one device and either plays into it (element 0 enabled, as
// made) or records from it (element 1 enabled, element 0 disabled), with
// 16-bit signed mono samples at the device's rate on the client's side.
// Once started, its callback runs on an I/O thread of the unit's own once
// per block (512 frames unless the server says otherwise), with sample
// times that step by the block's frames: a render callback fills a zeroed
// buffer ahead of the time it plays; an input callback fetches the block
// just recorded with RenderAudioUnit. When the server goes away the
// callbacks end and the unit no longer runs.
//
// One thread at a time makes the calls, except RenderAudioUnit, which only
// an input callback makes. A unit that is not open (null, or disposed)
// answers kErrBadInstance.
#ifndef PLATFORM_COREAUDIO_AUDIO_UNIT_H_
#define PLATFORM_COREAUDIO_AUDIO_UNIT_H_

#include <cstddef>

#include "platform/coreaudio/coreaudio_types.h"

namespace coreaudio {

struct ComponentDescription {
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
};

constexpr ComponentDescription kHALOutputUnitDescription = {
    FourCharCode("auou"), FourCharCode("ahal"), FourCharCode("appl")};

struct AudioComponentRecord;
typedef const AudioComponentRecord* AudioComponent;
struct AudioUnitInstance;
typedef AudioUnitInstance* AudioUnit;

// The unit component that matches `description`, or null.
AudioComponent FindAudioComponent(const ComponentDescription& description);
OSStatus NewAudioUnit(AudioComponent component, AudioUnit* unit);
// Stops the unit when it runs and closes it.
OSStatus DisposeAudioUnit(AudioUnit unit);

// Element 0 in the output scope, element 1 in the input scope.
OSStatus SetEnableIO(AudioUnit unit,
                     AudioUnitScope scope,
                     AudioUnitElement element,
                     bool enable);
// kErrBadDevice for a device the server does not have.
OSStatus SetCurrentDevice(AudioUnit unit, AudioDeviceID device);
// The client's side (input scope of element 0, output scope of element 1)
// carries 16-bit mono samples; the device's side reports the device's
// 32-bit floats and cannot be changed.
OSStatus GetStreamFormat(AudioUnit unit,
                         AudioUnitScope scope,
                         AudioUnitElement element,
                         StreamFormat* format);
OSStatus SetStreamFormat(AudioUnit unit,
                         AudioUnitScope scope,
                         AudioUnitElement element,
                         const StreamFormat& format);
// Opens the unit's stream on the server.
OSStatus InitializeAudioUnit(AudioUnit unit);
// The render callback goes in the input scope of element 0, the input
// callback in the global scope; neither can change while the unit runs.
OSStatus SetRenderCallback(AudioUnit unit,
                           AudioUnitScope scope,
                           AudioUnitElement element,
                           AURenderCallback callback,
                           void* context);
OSStatus SetInputCallback(AudioUnit unit,
                          AudioUnitScope scope,
                          AudioUnitElement element,
                          AURenderCallback callback,
                          void* context);
OSStatus StartAudioUnit(AudioUnit unit);
// Returns once no callback runs and none will; a unit whose server went
// away stops too.
OSStatus StopAudioUnit(AudioUnit unit);
OSStatus GetIsRunning(AudioUnit unit, bool* running);
// From an input callback: the recorded frames in the one buffer of `data`,
// copied into its memory, or, when its data pointer is null, in memory of
// the unit's that stays valid until the callback returns.
OSStatus RenderAudioUnit(AudioUnit unit,
                         AudioUnitRenderActionFlags* actionFlags,
                         const AudioTimeStamp* timeStamp,
                         uint32_t busNumber,
                         uint32_t frameCount,
                         AudioBufferList* data);

// How many units are open in this process.
size_t CountAudioUnitsForTesting();

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_AUDIO_UNIT_H_
