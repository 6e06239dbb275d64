// The audio system's devices, as its server (tonquayd) offers them, found by
// UID, and their controls. With no server running there are no devices:
// the list is empty and lookups answer kNoErr with device 0. Each call asks
// the server anew; any thread.
#ifndef PLATFORM_COREAUDIO_AUDIO_HARDWARE_H_
#define PLATFORM_COREAUDIO_AUDIO_HARDWARE_H_

#include <string>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/coreaudio/coreaudio_types.h"

namespace coreaudio {

using AudioDeviceInfo = audio_protocol::DeviceInfo;
using AudioControlInfo = audio_protocol::ControlInfo;

OSStatus GetAudioDevices(std::vector<AudioDeviceInfo>* devices);
// Device 0 for an empty UID or one no device has.
OSStatus GetDeviceForUID(const std::string& uid, AudioDeviceID* device);
// The first device that records, or plays; 0 when there is none.
OSStatus GetDefaultInputDevice(AudioDeviceID* device);
OSStatus GetDefaultOutputDevice(AudioDeviceID* device);
// kErrBadDevice for a device the server does not have.
OSStatus GetDeviceInfo(AudioDeviceID device, AudioDeviceInfo* info);
OSStatus GetDeviceName(AudioDeviceID device, std::string* name);
OSStatus GetDeviceUID(AudioDeviceID device, std::string* uid);

OSStatus GetDeviceControls(AudioDeviceID device,
                           std::vector<AudioControlInfo>* controls);
// kErrIllegalOperation when the device refuses the value.
OSStatus SetDeviceControl(AudioDeviceID device, uint32_t index, int32_t value);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_AUDIO_HARDWARE_H_
