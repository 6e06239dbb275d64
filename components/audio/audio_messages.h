// The messages of the audio channel (component 56001) between host and
// phone: their types, dictionary keys and profile ids, the audio packet
// message (type 1) that both sides write and read: a packet dictionary
// followed by a data field with tag 0 holding the packet's bytes, and the
// host's capability list (type 2). Format codes travel as 32-bit integers,
// the time stamp as a 64-bit one.
#ifndef COMPONENTS_AUDIO_AUDIO_MESSAGES_H_
#define COMPONENTS_AUDIO_AUDIO_MESSAGES_H_

#include <span>

#include "components/audio/audio_packet_data.h"

class DictionaryValue;

namespace component {

class MessageParser;

enum AudioMessageType : unsigned {
  kAudioPacketMessage = 1,
  kCapabilityListMessage = 2,
  kSourceInfoMessage = 3,
  kSelectProfileMessage = 4,
};

inline constexpr char kAudioProfile_iLBC20[] = "ilbc-20ms";
inline constexpr char kAudioProfile_LPCM20_8kHZ[] = "lpcm-20ms-8kHz";

inline constexpr char kProfileListKey[] = "ProfileList";
inline constexpr char kProfileIdKey[] = "ProfileID";
inline constexpr char kFormatIdKey[] = "FormatID";
inline constexpr char kPacketSizeBytesKey[] = "PacketSizeBytes";
inline constexpr char kNumberFramesKey[] = "NumberFrames";
inline constexpr char kTimestampKey[] = "Timestamp";
inline constexpr char kFramesPerPacketKey[] = "FramesPerPacket";
inline constexpr char kSampleRateKey[] = "SampleRate";

// A profile as the capability list describes it.
struct AudioProfile {
  const char* id;
  // Four-character code of the packets' data.
  uint32 format;
  int frames_per_packet;
  int sample_rate;
};

// Writes the body of a packet message for |packet| into |message| (made
// with type kAudioPacketMessage); false when a write failed.
bool WriteAudioPacket(const AudioPacketData& packet, MessageParser* message);

// Reads "FormatID" and "Timestamp" of a received packet's dictionary |info|
// (a missing key leaves the field as it was) and then the bytes of the next
// field of |message|, whatever its tag (none when there is no such field).
void ReadAudioPacket(const DictionaryValue& info,
                     MessageParser* message,
                     AudioPacketData* packet);

// Writes the body of a capability list message (made with type
// kCapabilityListMessage): "ProfileList" holds the ids in order, and each
// id maps to its profile's "FormatID", "FramesPerPacket", "ProfileID" and
// "SampleRate".
bool WriteCapabilityList(std::span<const AudioProfile> profiles,
                         MessageParser* message);

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_MESSAGES_H_
