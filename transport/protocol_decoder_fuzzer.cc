// Feeds arbitrary bytes in arbitrary pieces to the frame decoder. Every frame
// it delivers must be a valid frame of the stream, found in order, whose
// payload is exactly what was delivered.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"

namespace {

// Finds the first valid frame at or after |from| that carries |id| and
// |payload|; returns the offset just past it, or 0 when there is none.
size_t FindFrame(const uint8_t* stream,
                 size_t size,
                 size_t from,
                 unsigned int id,
                 const char* payload,
                 size_t length) {
  using namespace transport;
  for (size_t p = from; p + kFrameOverhead + length <= size; ++p) {
    const uint8_t* f = stream + p;
    const uint32_t crc = ReadLE32(f + kFrameCrcOffset);
    if (ReadLE32(f) == kProtocolVersion1000 &&
        ReadLE32(f + kFrameMessageIdOffset) == id &&
        ReadLE32(f + kFrameLengthOffset) == length &&
        FrameCrc(f, kFrameCrcCoverage) == crc &&
        ReadLE32(f + kFrameHeaderSize + length) == crc &&
        std::memcmp(f + kFrameHeaderSize, payload, length) == 0) {
      return p + kFrameOverhead + length;
    }
  }
  return 0;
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

  transport::ProtocolDecoder decoder;
  static std::vector<char> buffer(transport::kMaxReceivePayloadSize);
  size_t consumed = 0;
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
      if (length > transport::kMaxReceivePayloadSize)
        std::abort();
      const size_t end =
          FindFrame(stream, at, consumed, id, buffer.data(), length);
      if (end == 0)
        std::abort();
      consumed = end;
    }
  }
  return 0;
}
