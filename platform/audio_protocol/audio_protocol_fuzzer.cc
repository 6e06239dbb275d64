// Feeds arbitrary bytes to the message reader, read field by field as the
// server and the client library read each type: every read must stay within
// the message and its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"

using audio_protocol::MessageReader;
using audio_protocol::MessageType;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageReader reader(data, size);
  uint32_t id, index;
  int32_t status;
  uint64_t sampleTime;
  std::vector<float> samples;
  switch (reader.type()) {
    case MessageType::kOpenStream:
    case MessageType::kSetControl:
      if (reader.ReadU32(&id) && reader.ReadU32(&index))
        reader.ReadI32(&status);
      break;
    case MessageType::kBlock:
      if (reader.ReadU64(&sampleTime) && reader.ReadFloats(&samples) &&
          (samples.size() > audio_protocol::kMaxBlockSamples ||
           samples.size() * 4 > size))
        abort();
      break;
    case MessageType::kNeedBlock:
      reader.ReadU64(&sampleTime);
      break;
    case MessageType::kDeviceList: {
      std::vector<audio_protocol::DeviceInfo> devices;
      reader.ReadDevices(&devices);
      break;
    }
    case MessageType::kControlList: {
      std::vector<audio_protocol::ControlInfo> controls;
      if (reader.ReadI32(&status))
        reader.ReadControls(&controls);
      break;
    }
    default:
      reader.ReadU32(&id);
      break;
  }
  return 0;
}
