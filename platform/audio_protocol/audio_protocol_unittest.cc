/*
 * Checks that audio messages survive writing and reading, and that the socket helpers keep packets
 * whole. The first two tests work in memory: a MessageWriter builds the bytes, ReaderOf hands them
 * to a MessageReader, and fields are read in the order they were written. The last two use a
 * socketpair with both ends in this process to check packet boundaries, end of stream and the size
 * limit.
 */
#include "platform/audio_protocol/audio_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "gtest/gtest.h"

namespace audio_protocol {
namespace {

MessageReader ReaderOf(const MessageWriter& writer) {
  return MessageReader(writer.bytes().data(), writer.bytes().size());
}

TEST(AudioProtocolTest, FieldsRoundTrip) {
  DeviceInfo device;
  device.id = 2;
  device.uid = "ZARuzidOrizUruzez:1";
  device.name = "Kestova Microphone";
  device.deviceName = "Devivov Audio Device";
  device.manufacturer = "Trevalloc";
  device.directions = 3;
  device.sampleRate = 48000;
  device.channels = 1;
  ControlInfo control;
  control.index = 3;
  control.kind = kControlToggle;
  control.usage = 0x696e7074;
  control.maxValue = 1;
  control.value = -7;
  control.channelName = "All Channels";
  // Each sample is exact in binary (the last is 2 to the power -15), so the values read back can
  // be compared with plain equality.
  const float samples[] = {-1.0f, 0.5f, 3.0517578125e-05f};

  MessageWriter writer(MessageType::kBlock);
  writer.WriteU64(0x123456789abcdef0ull);
  writer.WriteFloats(samples, 3);
  writer.WriteDevice(device);
  writer.WriteControl(control);

  MessageReader reader = ReaderOf(writer);
  EXPECT_EQ(reader.type(), MessageType::kBlock);
  uint64_t time;
  std::vector<float> read;
  DeviceInfo readDevice;
  ControlInfo readControl;
  ASSERT_TRUE(reader.ReadU64(&time));
  ASSERT_TRUE(reader.ReadFloats(&read));
  ASSERT_TRUE(reader.ReadDevice(&readDevice));
  ASSERT_TRUE(reader.ReadControl(&readControl));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(time, 0x123456789abcdef0ull);
  EXPECT_EQ(read, std::vector<float>(samples, samples + 3));
  EXPECT_EQ(readDevice.uid, device.uid);
  EXPECT_EQ(readDevice.manufacturer, device.manufacturer);
  EXPECT_EQ(readDevice.channels, 1u);
  EXPECT_EQ(readControl.value, -7);
  EXPECT_EQ(readControl.channelName, "All Channels");
}

TEST(AudioProtocolTest, ShortOrOversizedFieldsAreRefused) {
  MessageWriter longString(MessageType::kDeviceList);
  longString.WriteU32(0xFFFFFFF0u);  // a string length past the message
  MessageWriter manySamples(MessageType::kBlock);
  manySamples.WriteU32(kMaxBlockSamples + 1);
  // Writes kMaxBlockSamples + 1 words, as many as the count claims, so the message is not short
  // and only the limit can refuse it.
  for (uint32_t i = 0; i <= kMaxBlockSamples; ++i)
    manySamples.WriteU32(0);

  std::string text;
  MessageReader a = ReaderOf(longString);
  EXPECT_FALSE(a.ReadString(&text));
  std::vector<float> samples;
  MessageReader b = ReaderOf(manySamples);
  EXPECT_FALSE(b.ReadFloats(&samples));
  uint64_t value;
  // Six bytes hold the four of the type and two more, too few for a 64-bit value.
  MessageReader c(longString.bytes().data(), 6);
  EXPECT_FALSE(c.ReadU64(&value));
  MessageReader empty(nullptr, 0);
  uint32_t word;
  EXPECT_FALSE(empty.ReadU32(&word));
}

TEST(AudioProtocolTest, MessagesKeepTheirBoundariesOnASocket) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  EXPECT_TRUE(PeerIsSameUser(fds[0]));
  MessageWriter first(MessageType::kNeedBlock);
  first.WriteU64(512);
  MessageWriter second(MessageType::kStartStream);
  ASSERT_TRUE(SendMessage(fds[0], first));
  ASSERT_TRUE(SendMessage(fds[0], second, /*dontWait=*/true));
  // Packets already queued stay readable after this close; the third receive then reports the end
  // of the stream as 0.
  close(fds[0]);

  std::vector<uint8_t> buffer;
  // Four bytes of type and eight of the 64-bit field make 12; the second message is its type
  // alone, 4.
  ASSERT_EQ(ReceiveMessage(fds[1], &buffer), 12);
  EXPECT_EQ(MessageReader(buffer.data(), buffer.size()).type(),
            MessageType::kNeedBlock);
  ASSERT_EQ(ReceiveMessage(fds[1], &buffer), 4);
  EXPECT_EQ(ReceiveMessage(fds[1], &buffer), 0);
  close(fds[1]);
}

TEST(AudioProtocolTest, OversizedPacketIsAnError) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  int size = 1 << 20;
  // Asks for room to queue the whole packet, since a SEQPACKET send larger than the send buffer
  // fails.
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  std::vector<uint8_t> big(kMaxMessageBytes + 1);
  ASSERT_EQ(send(fds[0], big.data(), big.size(), 0),
            static_cast<ssize_t>(big.size()));
  std::vector<uint8_t> buffer;
  EXPECT_EQ(ReceiveMessage(fds[1], &buffer), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace audio_protocol
