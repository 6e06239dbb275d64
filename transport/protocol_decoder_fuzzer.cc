// Feeds arbitrary bytes in arbitrary pieces to the frame decoder. It must
// deliver exactly the valid frames of the stream, in order: scanning from the
// start, a valid frame is taken whole and the scan goes on after it, anything
// else is passed over byte by byte, and a valid header whose frame is still
// incomplete at the end holds up the rest. So a valid frame is found even
// inside the bytes of a rejected one.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"

namespace {

struct Frame {
  size_t start;
  uint32_t id;
  size_t length;
};

// The frames a decoder must deliver from the first |size| bytes of |stream|.
std::vector<Frame> ValidFrames(const uint8_t* stream, size_t size) {
  using namespace transport;
  std::vector<Frame> frames;
  size_t p = 0;
  while (p + kFrameOverhead <= size) {
    const uint8_t* f = stream + p;
    const uint32_t length = ReadLE32(f + kFrameLengthOffset);
    const uint32_t crc = ReadLE32(f + kFrameCrcOffset);
    if (ReadLE32(f) != kProtocolVersion1000 ||
        length > kMaxReceivePayloadSize ||
        FrameCrc(f, kFrameCrcCoverage) != crc) {
      ++p;
      continue;
    }
    // A valid header whose frame has not all arrived: the decoder waits for
    // the rest, and so for everything after it.
    if (length > size - p - kFrameOverhead)
      break;
    if (ReadLE32(f + kFrameHeaderSize + length) == crc) {
      frames.push_back({p, ReadLE32(f + kFrameMessageIdOffset), length});
      p += kFrameOverhead + length;
    } else {
      ++p;
    }
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes choose the piece sizes, the rest is the stream.
  const size_t piece_a = 1 + data[0] % 64;
  const size_t piece_b = 1 + data[1] * 7;
  const uint8_t* stream = data + 2;
  const size_t stream_size = size - 2;
  const std::vector<Frame> expected = ValidFrames(stream, stream_size);

  transport::ProtocolDecoder decoder;
  static std::vector<char> buffer(transport::kMaxReceivePayloadSize);
  size_t delivered = 0;
  size_t at = 0;
  bool odd = false;
  while (at < stream_size) {
    const size_t n = std::min(odd ? piece_b : piece_a, stream_size - at);
    odd = !odd;
    decoder.collect(reinterpret_cast<const char*>(stream + at), n);
    at += n;
    unsigned int id = 0;
    unsigned long length = 0;
    while (decoder.decode(&id, buffer.data(), &length)) {
      if (delivered == expected.size())
        std::abort();
      const Frame& frame = expected[delivered++];
      // Delivered no earlier than all of its bytes arrived.
      if (frame.start + transport::kFrameOverhead + frame.length > at ||
          frame.id != id || frame.length != length ||
          std::memcmp(stream + frame.start + transport::kFrameHeaderSize,
                      buffer.data(), length) != 0)
        std::abort();
    }
  }
  if (delivered != expected.size())
    std::abort();
  return 0;
}
