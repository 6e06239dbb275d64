/*
 * Checks the frame encoder and decoder against each other and against frames built by hand. Encode
 * turns a message into bytes, and DecodeAll runs a new decoder over a stream cut into pieces, so
 * one stream can be tried with different arrival boundaries. Damaged frames come from flipping
 * bits in encoded ones, and frames with lengths or numbers the encoder would not produce come from
 * RawFrame. The last test measures held memory, so it does its work only under AddressSanitizer.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Bytes the sanitizer's allocator holds for the program right now.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"

namespace transport {
namespace {

struct Delivered {
  unsigned int id;
  std::string payload;
  // Lets a test compare whole vectors of deliveries, so a missing, extra or reordered message
  // fails as well as a wrong payload.
  bool operator==(const Delivered&) const = default;
};

// Advances the sequence number of |encoder|, so passing the same one again gives consecutive
// frames of one connection.
std::vector<uint8_t> Encode(ProtocolEncoder& encoder,
                            unsigned int id,
                            const std::string& payload) {
  unsigned long length = 0;
  EXPECT_TRUE(encoder.encode(id, payload.data(), payload.size(), &length));
  std::vector<uint8_t> frame(length);
  EXPECT_TRUE(encoder.copy(reinterpret_cast<char*>(frame.data()), length));
  return frame;
}

// Uses a new encoder for each call, so the sequence number is 0 and equal arguments give equal
// bytes.
std::vector<uint8_t> Encode(unsigned int id, const std::string& payload) {
  ProtocolEncoder encoder;
  return Encode(encoder, id, payload);
}

// Feeds |stream| in pieces of |piece| bytes and collects what is delivered.
std::vector<Delivered> DecodeAll(const std::vector<uint8_t>& stream,
                                 size_t piece) {
  ProtocolDecoder decoder;
  // decode() is not told the size of this buffer, so it has to hold the largest payload a frame
  // may carry.
  std::vector<char> buffer(kMaxReceivePayloadSize);
  std::vector<Delivered> out;
  // |piece| must not be 0, or |at| would never advance.
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    decoder.collect(reinterpret_cast<const char*>(stream.data() + at), n);
    unsigned int id = 0;
    unsigned long length = 0;
    // One piece can complete several frames and decode() returns one per call, so it is called
    // until it returns false.
    while (decoder.decode(&id, buffer.data(), &length))
      out.push_back({id, std::string(buffer.data(), length)});
  }
  return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

TEST(FrameCrcTest, CheckValues) {
  const char digits[] = "123456789";
  // This is not the widely used CRC-32 check value for these digits, 0xCBF43926, so a stock
  // crc32() cannot simply replace FrameCrc().
  EXPECT_EQ(0x2DFD2D88u, FrameCrc(reinterpret_cast<const uint8_t*>(digits), 9));
  EXPECT_EQ(0x77073096u, crc_32_tab[1]);

  const std::vector<uint8_t> frame = Encode(3, "");
  ASSERT_EQ(28u, frame.size());
  EXPECT_EQ(0x4CAF8FB4u, ReadLE32(frame.data() + kFrameCrcOffset));
  // With no payload the trailer starts right after the 24 header bytes, and it repeats the
  // header's CRC.
  EXPECT_EQ(0x4CAF8FB4u, ReadLE32(frame.data() + 24));
}

TEST(ProtocolEncoderTest, LayoutAndSequenceNumbers) {
  ProtocolEncoder encoder;
  const std::vector<uint8_t> first = Encode(encoder, 13001, "abc");
  // 24 header bytes, 3 payload bytes and 4 trailer bytes.
  ASSERT_EQ(31u, first.size());
  EXPECT_EQ(1u, ReadLE32(first.data()));
  EXPECT_EQ(13001u, ReadLE32(first.data() + kFrameMessageIdOffset));
  EXPECT_EQ(0u, ReadLE32(first.data() + kFrameSessionIdOffset));
  EXPECT_EQ(0u, ReadLE32(first.data() + kFrameSequenceOffset));
  EXPECT_EQ(3u, ReadLE32(first.data() + kFrameLengthOffset));
  EXPECT_EQ(0, std::memcmp(first.data() + 24, "abc", 3));

  // A refused payload uses no sequence number.
  const std::string too_big(kMaxSendPayloadSize + 1, 'x');
  unsigned long length = 0;
  EXPECT_FALSE(encoder.encode(1, too_big.data(), too_big.size(), &length));
  // The refusal comes before the encoder touches its buffer, so the 31-byte frame of "abc" is
  // still there.
  EXPECT_EQ(31u, encoder.frame().size());

  const std::string largest(kMaxSendPayloadSize, 'y');
  const std::vector<uint8_t> second = Encode(encoder, 1, largest);
  EXPECT_EQ(kMaxSendPayloadSize + 28, second.size());
  // This was the third call to encode() but the second accepted one, hence number 1.
  EXPECT_EQ(1u, ReadLE32(second.data() + kFrameSequenceOffset));
}

TEST(ProtocolEncoderTest, CopyRefusesSmallBuffer) {
  ProtocolEncoder encoder;
  Encode(encoder, 5, "hello");
  // The frame of "hello" takes 24 + 5 + 4 = 33 bytes, so this buffer is one byte short.
  char small[32];
  std::memset(small, 'z', sizeof(small));
  EXPECT_FALSE(encoder.copy(small, sizeof(small)));
  EXPECT_EQ('z', small[0]);
  char exact[33];
  EXPECT_TRUE(encoder.copy(exact, sizeof(exact)));
}

// A frame with a stated payload length that the encoder would refuse.
std::vector<uint8_t> RawFrame(uint32_t id, uint32_t length) {
  // The payload keeps the fill byte 0x5A, which is 'Z'. The CRC covers the first 20 bytes, so it
  // is computed after the five fields are written. Both CRC copies are right, which leaves the
  // length as the only ground for refusal.
  std::vector<uint8_t> frame(28 + length, 0x5A);
  WriteLE32(frame.data(), 1);
  WriteLE32(frame.data() + 4, id);
  WriteLE32(frame.data() + 8, 77);
  WriteLE32(frame.data() + 12, 123456);
  WriteLE32(frame.data() + 16, length);
  const uint32_t crc = FrameCrc(frame.data(), 20);
  WriteLE32(frame.data() + 20, crc);
  WriteLE32(frame.data() + 24 + length, crc);
  return frame;
}

TEST(ProtocolDecoderTest, ReceiveLimit) {
  EXPECT_EQ(1u, DecodeAll(RawFrame(9, 262144), 65536).size());
  // One byte over the limit. The refused frame is then scanned byte by byte: its sequence and
  // length fields read 40 E2 01 00 01 00 04 00, so both 01 bytes are tried as frame starts and
  // fail before the real frame is reached.
  std::vector<uint8_t> stream = RawFrame(9, 262145);
  Append(stream, Encode(4, "after"));
  EXPECT_EQ((std::vector<Delivered>{{4, "after"}}), DecodeAll(stream, 4096));
}

TEST(ProtocolDecoderTest, SkipsWhatIsNotAFrame) {
  const std::vector<uint8_t> good = Encode(14, "good");
  std::vector<uint8_t> bad_header = Encode(14, "bad header");
  // Byte 20 is the first byte of the header's CRC, so this frame is refused before its payload is
  // looked at.
  bad_header[20] ^= 0xFF;
  std::vector<uint8_t> bad_trailer = Encode(14, "bad trailer");
  // Here the header is valid, so the refusal comes only once the whole frame has arrived.
  bad_trailer.back() ^= 0x01;
  std::vector<uint8_t> broken_sync = {0x01, 0x00, 0x07};

  // The garbage ends in 01 00 00, three bytes of a possible start. The good frame's first byte,
  // 01, then stands where the last 00 is needed, so the scan must go back and take that same byte
  // as a new start.
  struct Case {
    const char* name;
    std::vector<uint8_t> before;
  } cases[] = {
      {"garbage", {0xFF, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00}},
      {"bad header crc", bad_header},
      {"bad trailer", bad_trailer},
      {"broken sync", broken_sync},
  };
  for (const Case& c : cases) {
    // Size 1 splits every field, 7 does not line up with the 4-byte fields, and 4096 delivers each
    // of these streams in one arrival.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      std::vector<uint8_t> stream = c.before;
      Append(stream, good);
      EXPECT_EQ((std::vector<Delivered>{{14, "good"}}),
                DecodeAll(stream, piece))
          << c.name << " in pieces of " << piece;
    }
  }
}

TEST(ProtocolDecoderTest, FindsAFrameHiddenInARejectedOne) {
  const std::vector<uint8_t> good = Encode(14, "good");
  // A frame whose payload is a whole frame, refused only at its trailer.
  std::vector<uint8_t> outer = Encode(9, std::string(good.begin(), good.end()));
  // The outer frame is 24 + 32 + 4 = 60 bytes, with the inner one at offset 24. Skipping all 60
  // bytes after the refusal would lose the inner frame.
  outer.back() ^= 0x01;
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    EXPECT_EQ((std::vector<Delivered>{{14, "good"}}), DecodeAll(outer, piece))
        << "in pieces of " << piece;
  }
}

TEST(ProtocolDecoderTest, OneByteAtATimeDeliversOnceAfterTrailer) {
  const std::vector<uint8_t> frame = Encode(56001, "audio packet");
  ProtocolDecoder decoder;
  std::vector<char> buffer(kMaxReceivePayloadSize);
  unsigned int id = 0;
  unsigned long length = 0;
  int delivered = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    decoder.collect(reinterpret_cast<const char*>(&frame[i]), 1);
    while (decoder.decode(&id, buffer.data(), &length)) {
      ++delivered;
      // The payload is complete four bytes earlier, but nothing may be delivered before the last
      // trailer byte.
      EXPECT_EQ(frame.size() - 1, i);
    }
  }
  EXPECT_EQ(1, delivered);
  // A decode() that returns false leaves its outputs alone, so these still hold the delivered
  // message.
  EXPECT_EQ(56001u, id);
  EXPECT_EQ("audio packet", std::string(buffer.data(), length));
}

TEST(ProtocolDecoderTest, SeveralFramesInOneArrival) {
  ProtocolEncoder encoder;
  std::vector<uint8_t> stream;
  Append(stream, Encode(encoder, 3, ""));
  Append(stream, Encode(encoder, 91001, "x"));
  // Session and sequence numbers are not checked.
  Append(stream, RawFrame(6, 4));
  EXPECT_EQ((std::vector<Delivered>{{3, ""}, {91001, "x"}, {6, "ZZZZ"}}),
            DecodeAll(stream, stream.size()));
}

// Garbage whose every arrival ends in a possible frame start must not pile
// up: a peer could otherwise make the receiver hold all it ever sent.
TEST(ProtocolDecoderTest, GarbageIsNotHeldAcrossArrivals) {
#if defined(__SANITIZE_ADDRESS__)
  // The final 01 of one arrival and the zeros of the next form a valid version field, so each
  // arrival leaves a candidate that is refused only when its header is checked.
  std::vector<char> arrival(64 * 1024, 0x00);
  arrival.back() = 0x01;
  ProtocolDecoder decoder;
  std::vector<char> buffer(kMaxReceivePayloadSize);
  unsigned int id = 0;
  unsigned long length = 0;
  decoder.collect(arrival.data(), arrival.size());
  EXPECT_FALSE(decoder.decode(&id, buffer.data(), &length));
  // Measured after a first arrival, so that the buffer the decoder has already grown is part of
  // the baseline.
  const size_t before = __sanitizer_get_current_allocated_bytes();
  for (int i = 0; i < 256; ++i) {
    decoder.collect(arrival.data(), arrival.size());
    EXPECT_FALSE(decoder.decode(&id, buffer.data(), &length));
  }
  // The loop sends 256 * 64 KiB = 16 MiB, so a decoder that kept the garbage would far exceed the
  // 1 MiB allowed.
  EXPECT_LT(__sanitizer_get_current_allocated_bytes(), before + 1024 * 1024);

  // The frame start kept from the last arrival still counts.
  const std::vector<uint8_t> frame = Encode(14, "after garbage");
  // The 01 left from the last arrival serves as the frame's first byte, so sending starts at the
  // second.
  decoder.collect(reinterpret_cast<const char*>(frame.data()) + 1,
                  frame.size() - 1);
  ASSERT_TRUE(decoder.decode(&id, buffer.data(), &length));
  EXPECT_EQ(14u, id);
  EXPECT_EQ("after garbage", std::string(buffer.data(), length));
#else
  GTEST_SKIP() << "needs the sanitizer's allocation count";
#endif
}

}  // namespace
}  // namespace transport
