/*
 * Looks the device up, makes a unit and carries one status through callback setup, device choice
 * and initialisation, so that the first failing step skips the rest and the caller's pointer stays
 * null until all have worked.
 */
#include "platform/coreaudio/device_unit.h"

#include "platform/coreaudio/audio_hardware.h"

namespace coreaudio {

OSStatus OpenDeviceUnit(const std::string& uid,
                        bool plays,
                        AURenderCallback callback,
                        void* context,
                        AudioUnit* unit) {
  *unit = nullptr;
  AudioDeviceID device = 0;
  OSStatus result = GetDeviceForUID(uid, &device);
  if (result != kNoErr)
    return result;
  // A lookup that gives kNoErr but leaves 0 counts as an unknown UID.
  if (device == 0)
    return kErrBadDevice;
  AudioUnit opened = nullptr;
  result = NewAudioUnit(FindAudioComponent(kHALOutputUnitDescription), &opened);
  if (result != kNoErr)
    return result;
  if (plays) {
    result = SetRenderCallback(opened, kScopeInput, kOutputElement, callback,
                               context);
  } else {
    // Recording turns input on and output off; playing leaves both as the new unit has them.
    result = SetEnableIO(opened, kScopeInput, kInputElement, true);
    if (result == kNoErr)
      result = SetEnableIO(opened, kScopeOutput, kOutputElement, false);
    if (result == kNoErr)
      result = SetInputCallback(opened, kScopeGlobal, kOutputElement, callback,
                                context);
  }
  if (result == kNoErr)
    result = SetCurrentDevice(opened, device);
  if (result == kNoErr)
    result = InitializeAudioUnit(opened);
  // The new unit is still owned here, so a failure in any later step ends at this one disposal.
  if (result != kNoErr) {
    DisposeAudioUnit(opened);
    return result;
  }
  *unit = opened;
  return kNoErr;
}

}  // namespace coreaudio
