/*
 * Converts packets and profile tables to message values and reads packets back. A packet is
 * written as a dictionary followed by its bytes, and reading depends on the same order: the caller
 * takes the dictionary off the message first and hands it to ReadAudioPacket, which carries on
 * with the data field behind it. The capability list is one dictionary, built in memory and
 * written in a single call.
 */
#include "components/audio/audio_messages.h"

#include "base/values.h"
#include "components/message_parser.h"

namespace component {

bool WriteAudioPacket(const AudioPacketData& packet, MessageParser* message) {
  DictionaryValue info;
  info.SetInteger(kFormatIdKey, static_cast<int>(packet.format));
  info.SetInteger(kPacketSizeBytesKey, static_cast<int>(packet.data.size()));
  // With frames left at its default, the cast sends -1.
  info.SetInteger(kNumberFramesKey, static_cast<int>(packet.frames));
  info.SetInt64(kTimestampKey, packet.timestamp);
  return message->WriteValue(info) &&
         message->WriteData(0,
                            reinterpret_cast<const char*>(packet.data.data()),
                            static_cast<int>(packet.data.size()));
}

void ReadAudioPacket(const DictionaryValue& info,
                     MessageParser* message,
                     AudioPacketData* packet) {
  int format;
  if (info.GetInteger(kFormatIdKey, &format))
    packet->format = static_cast<uint32>(format);
  int64_t timestamp;
  if (info.GetInt64(kTimestampKey, &timestamp))
    packet->timestamp = timestamp;
  unsigned char tag;
  const char* data;
  int length;
  // The tag precedes the bytes, so it has to be consumed first although its value is not used.
  if (message->ReadTag(&tag) && message->ReadData(&data, &length))
    packet->data.assign(data, data + length);
}

bool WriteCapabilityList(std::span<const AudioProfile> profiles,
                         MessageParser* message) {
  DictionaryValue list;
  auto* ids = new ListValue;
  list.SetWithoutPathExpansion(kProfileListKey, ids);
  for (const AudioProfile& profile : profiles) {
    ids->Append(Value::CreateStringValue(profile.id));
    auto* entry = new DictionaryValue;
    entry->SetInteger(kFormatIdKey, static_cast<int>(profile.format));
    entry->SetInteger(kFramesPerPacketKey, profile.frames_per_packet);
    entry->SetString(kProfileIdKey, profile.id);
    entry->SetInteger(kSampleRateKey, profile.sample_rate);
    // The id is a key as it stands, dots and all.
    list.SetWithoutPathExpansion(profile.id, entry);
  }
  return message->WriteValue(list);
}

}  // namespace component
