// AudioPacketData: one packet or block of sound as the audio components pass
// it between the transport, their worker threads and their observers: coded
// packets from or for the phone, and 48 kHz linear-PCM blocks inside the host.
#ifndef COMPONENTS_AUDIO_AUDIO_PACKET_DATA_H_
#define COMPONENTS_AUDIO_AUDIO_PACKET_DATA_H_

#include <vector>

#include "base/basictypes.h"

namespace component {

// Every number starts with all bits set; a field a message leaves out keeps
// that value.
struct AudioPacketData {
  // Four-character code of the data: 'ilbc' or 'lpcm'.
  uint32 format = static_cast<uint32>(-1);
  // 1 for sound from the phone, 0 for sound from the desktop.
  uint32 source = static_cast<uint32>(-1);
  // Sample time of the first sample: 8 kHz frames on the wire, 48 kHz frames
  // for decoded and local blocks.
  int64 timestamp = -1;
  // base::TimeTicks microseconds when a packet from the phone was read.
  int64 received = -1;
  // Frame count; the host never fills it in.
  uint32 frames = static_cast<uint32>(-1);
  std::vector<uint8> data;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_PACKET_DATA_H_
