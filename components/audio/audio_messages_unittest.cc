#include "components/audio/audio_messages.h"

#include <memory>

#include "base/four_char_code.h"
#include "base/values.h"
#include "components/message_parser.h"
#include "gtest/gtest.h"

namespace component {
namespace {

// Opens the bytes of |message| as received.
std::unique_ptr<MessageParser> Received(const MessageParser& message) {
  return std::make_unique<MessageParser>(
      message.data(), static_cast<int>(message.size()), false);
}

TEST(AudioMessagesTest, PacketRoundTrip) {
  AudioPacketData packet;
  packet.format = base::FourCharCode("lpcm");
  packet.source = 0;
  packet.timestamp = (int64{1} << 40) + 160;
  packet.data.assign(320, 0x5a);
  MessageParser message(kAudioPacketMessage);
  ASSERT_TRUE(WriteAudioPacket(packet, &message));

  std::unique_ptr<MessageParser> reader = Received(message);
  EXPECT_EQ(kAudioPacketMessage, reader->type());
  std::unique_ptr<DictionaryValue> info(reader->ReadDictionaryValue());
  ASSERT_TRUE(info);
  int value = 0;
  EXPECT_TRUE(info->GetInteger(kFormatIdKey, &value));
  EXPECT_EQ(0x6C70636D, value);
  EXPECT_TRUE(info->GetInteger(kPacketSizeBytesKey, &value));
  EXPECT_EQ(320, value);
  EXPECT_TRUE(info->GetInteger(kNumberFramesKey, &value));
  EXPECT_EQ(-1, value);
  int64_t timestamp = 0;
  EXPECT_TRUE(info->GetInt64(kTimestampKey, &timestamp));
  EXPECT_EQ(packet.timestamp, timestamp);

  AudioPacketData read;
  ReadAudioPacket(*info, reader.get(), &read);
  EXPECT_EQ(packet.format, read.format);
  EXPECT_EQ(packet.timestamp, read.timestamp);
  EXPECT_EQ(packet.data, read.data);
}

TEST(AudioMessagesTest, MissingFieldsStayUnset) {
  MessageParser message(kAudioPacketMessage);
  DictionaryValue info;
  // A 32-bit time stamp is not the 64-bit value it must be.
  info.SetInteger(kTimestampKey, 5);
  ASSERT_TRUE(message.WriteValue(info));
  std::unique_ptr<MessageParser> reader = Received(message);
  std::unique_ptr<DictionaryValue> read_info(reader->ReadDictionaryValue());
  ASSERT_TRUE(read_info);
  AudioPacketData packet;
  ReadAudioPacket(*read_info, reader.get(), &packet);
  EXPECT_EQ(static_cast<uint32>(-1), packet.format);
  EXPECT_EQ(-1, packet.timestamp);
  EXPECT_TRUE(packet.data.empty());

  // Any tag carries the bytes.
  MessageParser tagged(kAudioPacketMessage);
  ASSERT_TRUE(tagged.WriteValue(info));
  ASSERT_TRUE(tagged.WriteData(9, "ab", 2));
  reader = Received(tagged);
  read_info.reset(reader->ReadDictionaryValue());
  ASSERT_TRUE(read_info);
  ReadAudioPacket(*read_info, reader.get(), &packet);
  EXPECT_EQ((std::vector<uint8>{'a', 'b'}), packet.data);
}

}  // namespace
}  // namespace component
