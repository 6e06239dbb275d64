// A hardware unit on the device with a given UID, set up to play through a
// render callback or record through an input callback, initialised and not
// started: the usual way for a tool to reach one device.
#ifndef PLATFORM_COREAUDIO_DEVICE_UNIT_H_
#define PLATFORM_COREAUDIO_DEVICE_UNIT_H_

#include <string>

#include "platform/coreaudio/audio_unit.h"

namespace coreaudio {

// kErrBadDevice when no device has the UID; on failure nothing stays open.
OSStatus OpenDeviceUnit(const std::string& uid,
                        bool plays,
                        AURenderCallback callback,
                        void* context,
                        AudioUnit* unit);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_DEVICE_UNIT_H_
