/*
 * Answers questions about audio devices by asking the server afresh, with no device list kept
 * between calls. The lookups by UID, id or direction fetch the full list through GetAudioDevices
 * and search it, so they share its injected fault and its empty answer when no server runs.
 * Control requests instead open their own connection and name the device, so a missing server
 * counts as a bad device there.
 */
#include "platform/coreaudio/audio_hardware.h"

#include <memory>

#include "platform/coreaudio/fault_injection.h"
#include "platform/coreaudio/server_connection.h"

namespace coreaudio {

using audio_protocol::MessageReader;
using audio_protocol::MessageType;
using audio_protocol::MessageWriter;

namespace {

// A connection for a request about one device, which cannot exist when no
// server runs.
OSStatus ConnectForDevice(std::unique_ptr<ServerConnection>* server) {
  OSStatus result = ServerConnection::Connect(server);
  // Connect can succeed and still leave the pointer null, which means that no server runs.
  return result == kNoErr && !*server ? kErrBadDevice : result;
}

// The first device offering `direction`, or 0.
OSStatus DefaultDevice(audio_protocol::Direction direction,
                       AudioDeviceID* device) {
  *device = 0;
  std::vector<AudioDeviceInfo> devices;
  OSStatus result = GetAudioDevices(&devices);
  if (result != kNoErr)
    return result;
  for (const AudioDeviceInfo& info : devices) {
    // directions is a bit mask indexed by direction, so a value of 3 matches both bit 0 and bit 1.
    if (info.directions & (1u << direction)) {
      *device = info.id;
      break;
    }
  }
  return kNoErr;
}

}  // namespace

OSStatus GetAudioDevices(std::vector<AudioDeviceInfo>* devices) {
  // Cleared before anything can fail, so an early return leaves no stale devices.
  devices->clear();
  // Taken before connecting, so an injected fault works without a server.
  OSStatus fault = TakeFault(FaultStep::kDeviceQuery);
  if (fault != kNoErr)
    return fault;
  std::unique_ptr<ServerConnection> server;
  OSStatus result = ServerConnection::Connect(&server);
  if (result != kNoErr || !server)
    return result;
  std::vector<uint8_t> reply;
  result = server->Request(MessageWriter(MessageType::kListDevices),
                           MessageType::kDeviceList, &reply);
  if (result != kNoErr)
    return result;
  MessageReader reader(reply.data(), reply.size());
  return reader.ReadDevices(devices) ? kNoErr : kErrUnspecified;
}

OSStatus GetDeviceForUID(const std::string& uid, AudioDeviceID* device) {
  *device = 0;
  if (uid.empty())
    return kNoErr;
  std::vector<AudioDeviceInfo> devices;
  OSStatus result = GetAudioDevices(&devices);
  // When the query fails early the list is empty, so the search finds nothing and the error is
  // returned with device 0.
  for (const AudioDeviceInfo& info : devices) {
    if (info.uid == uid) {
      *device = info.id;
      break;
    }
  }
  return result;
}

OSStatus GetDefaultInputDevice(AudioDeviceID* device) {
  return DefaultDevice(audio_protocol::kDirectionInput, device);
}

OSStatus GetDefaultOutputDevice(AudioDeviceID* device) {
  return DefaultDevice(audio_protocol::kDirectionOutput, device);
}

OSStatus GetDeviceInfo(AudioDeviceID device, AudioDeviceInfo* info) {
  std::vector<AudioDeviceInfo> devices;
  OSStatus result = GetAudioDevices(&devices);
  if (result != kNoErr)
    return result;
  for (const AudioDeviceInfo& candidate : devices) {
    // Device 0 stands for no device and is refused even if the list were to hold it.
    if (candidate.id == device && device != 0) {
      *info = candidate;
      return kNoErr;
    }
  }
  return kErrBadDevice;
}

OSStatus GetDeviceName(AudioDeviceID device, std::string* name) {
  AudioDeviceInfo info;
  OSStatus result = GetDeviceInfo(device, &info);
  if (result == kNoErr)
    *name = info.name;
  return result;
}

OSStatus GetDeviceUID(AudioDeviceID device, std::string* uid) {
  AudioDeviceInfo info;
  OSStatus result = GetDeviceInfo(device, &info);
  if (result == kNoErr)
    *uid = info.uid;
  return result;
}

OSStatus GetDeviceControls(AudioDeviceID device,
                           std::vector<AudioControlInfo>* controls) {
  controls->clear();
  std::unique_ptr<ServerConnection> server;
  OSStatus result = ConnectForDevice(&server);
  if (result != kNoErr)
    return result;
  MessageWriter request(MessageType::kGetControls);
  request.WriteU32(device);
  std::vector<uint8_t> reply;
  result = server->Request(request, MessageType::kControlList, &reply);
  if (result != kNoErr)
    return result;
  MessageReader reader(reply.data(), reply.size());
  // The reply starts with a status, and the controls are read only when it is OK.
  int32_t status;
  if (!reader.ReadI32(&status))
    return kErrUnspecified;
  if (status != audio_protocol::kStatusOk)
    return StatusToOSStatus(status);
  return reader.ReadControls(controls) ? kNoErr : kErrUnspecified;
}

OSStatus SetDeviceControl(AudioDeviceID device, uint32_t index, int32_t value) {
  std::unique_ptr<ServerConnection> server;
  OSStatus result = ConnectForDevice(&server);
  if (result != kNoErr)
    return result;
  MessageWriter request(MessageType::kSetControl);
  request.WriteU32(device);
  request.WriteU32(index);
  request.WriteI32(value);
  int32_t status;
  result = server->RequestStatus(request, &status);
  // A failed exchange leaves no status worth reading, so its error comes first; otherwise the
  // server's own answer is translated.
  return result != kNoErr ? result : StatusToOSStatus(status);
}

}  // namespace coreaudio
