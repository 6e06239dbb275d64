/*
 * Checks the audio messages in two ways: against literal byte strings, which pin down the wire
 * format, and by reading written messages back through a second parser. Received builds that
 * parser from the finished bytes, while Bytes copies them for comparison. In the reading tests the
 * dictionary is taken off the reader before ReadAudioPacket runs, because that function continues
 * from the reader's current position.
 */
#include "components/audio/audio_messages.h"

#include <memory>
#include <string>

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

// The length is passed explicitly because the messages contain zero bytes, at which a plain C
// string would end.
std::string Bytes(const MessageParser& message) {
  return std::string(message.data(), message.size());
}

// The bytes as the peer sees them, key names and all.
TEST(AudioMessagesTest, PacketBytes) {
  // clang-format off
  const std::string kExpected(
      "\x7f\0\0\0"                            // payload size
      "\x01\0\0\0"                            // type 1
      "\x06\0\0\0\x04\0\0\0"                  // dictionary of 4
      "\x08\0\0\0" "FormatID"                 // key
      "\x02\0\0\0" "mcpl"                     // integer 'lpcm'
      "\x0c\0\0\0" "NumberFrames"             // key
      "\x02\0\0\0\xff\xff\xff\xff"            // integer -1
      "\x0f\0\0\0" "PacketSizeBytes" "\0"     // key
      "\x02\0\0\0\x03\0\0\0"                  // integer 3
      "\x09\0\0\0" "Timestamp" "\0\0\0"       // key
      "\x08\0\0\0\x89\x67\x45\x23\x01\0\0\0"  // 64-bit 0x123456789
      "\0\0\0\0\x01\0\0\0"                    // tag 0, kind 1
      "\x03\0\0\0\x01\x02\x03",               // 3 bytes, unpadded
      131);
  // clang-format on
  AudioPacketData packet;
  // The code is 0x6C70636D; its low byte goes out first, so the expected bytes spell mcpl. The
  // frames field stays unset and accounts for the integer -1.
  packet.format = base::FourCharCode("lpcm");
  packet.timestamp = 0x123456789;
  packet.data = {1, 2, 3};
  MessageParser message(kAudioPacketMessage);
  ASSERT_TRUE(WriteAudioPacket(packet, &message));
  // The keys come out in sorted order, not in the order WriteAudioPacket sets them: NumberFrames
  // stands before PacketSizeBytes. The leading size covers what follows it, type included: 131 - 4
  // = 127, or 0x7f.
  EXPECT_EQ(kExpected, Bytes(message));
}

TEST(AudioMessagesTest, CapabilityListBytes) {
  // clang-format off
  const std::string kExpected(
      "\xc8\0\0\0"                                    // payload size
      "\x02\0\0\0"                                    // type 2
      "\x06\0\0\0\x02\0\0\0"                          // dictionary of 2
      "\x0b\0\0\0" "ProfileList" "\0"                 // key
      "\x07\0\0\0\x01\0\0\0"                          // list of 1
      "\x04\0\0\0\x0e\0\0\0" "lpcm-20ms-8kHz" "\0\0"  // string
      "\x0e\0\0\0" "lpcm-20ms-8kHz" "\0\0"            // key
      "\x06\0\0\0\x04\0\0\0"                          // dictionary of 4
      "\x08\0\0\0" "FormatID"                         // key
      "\x02\0\0\0" "mcpl"                             // integer 'lpcm'
      "\x0f\0\0\0" "FramesPerPacket" "\0"             // key
      "\x02\0\0\0\xa0\0\0\0"                          // integer 160
      "\x09\0\0\0" "ProfileID" "\0\0\0"               // key
      "\x04\0\0\0\x0e\0\0\0" "lpcm-20ms-8kHz" "\0\0"  // string
      "\x0a\0\0\0" "SampleRate" "\0\0"                // key
      "\x02\0\0\0\x40\x1f\0\0",                       // integer 8000
      204);
  // clang-format on
  const AudioProfile kProfiles[] = {
      {kAudioProfile_LPCM20_8kHZ, base::FourCharCode("lpcm"), 160, 8000}};
  MessageParser message(kCapabilityListMessage);
  ASSERT_TRUE(WriteCapabilityList(kProfiles, &message));
  // Uppercase sorts before lowercase, so ProfileList precedes the profile's own id. The id occurs
  // three times: in the list, as a key and as the entry's ProfileID. The size is 204 - 4 = 200, or
  // 0xc8.
  EXPECT_EQ(kExpected, Bytes(message));
}

TEST(AudioMessagesTest, PacketRoundTrip) {
  AudioPacketData packet;
  packet.format = base::FourCharCode("lpcm");
  packet.source = 0;
  // Bit 40 is set, so a time stamp cut to 32 bits would come back as 160 and fail the comparison.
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
  // No data field follows the dictionary, so ReadAudioPacket finds no bytes to assign.
  ASSERT_TRUE(message.WriteValue(info));
  std::unique_ptr<MessageParser> reader = Received(message);
  std::unique_ptr<DictionaryValue> read_info(reader->ReadDictionaryValue());
  ASSERT_TRUE(read_info);
  AudioPacketData packet;
  ReadAudioPacket(*read_info, reader.get(), &packet);
  // FormatID was not sent and Timestamp had the wrong type; both leave the packet's initial
  // values.
  EXPECT_EQ(static_cast<uint32>(-1), packet.format);
  EXPECT_EQ(-1, packet.timestamp);
  EXPECT_TRUE(packet.data.empty());

  // Any tag carries the bytes.
  MessageParser tagged(kAudioPacketMessage);
  ASSERT_TRUE(tagged.WriteValue(info));
  ASSERT_TRUE(tagged.WriteData(9, "ab", 2));
  // The new reader starts at the beginning of the second message, so the dictionary has to be read
  // again before the data.
  reader = Received(tagged);
  read_info.reset(reader->ReadDictionaryValue());
  ASSERT_TRUE(read_info);
  ReadAudioPacket(*read_info, reader.get(), &packet);
  EXPECT_EQ((std::vector<uint8>{'a', 'b'}), packet.data);
}

}  // namespace
}  // namespace component
