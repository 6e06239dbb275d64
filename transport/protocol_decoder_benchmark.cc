// Decoding a stream of 100 KB frames that arrive in 1448-byte pieces (one
// TCP segment each), against a plain memcpy of the same bytes.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"

namespace {

// Must stay within the encoder's send limit, because main() does not check the result of encode().
constexpr size_t kPayload = 100 * 1024;
constexpr size_t kFrames = 200;
constexpr size_t kPiece = 1448;
constexpr int kRounds = 10;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  transport::ProtocolEncoder encoder;
  std::vector<char> payload(kPayload);
  // 131 is odd, so the low byte runs through all 256 values. The payload therefore holds many 0x01
  // bytes, which the decoder should pass without trying them as frame starts.
  for (size_t i = 0; i < kPayload; ++i)
    payload[i] = static_cast<char>(i * 131);
  std::vector<char> stream;
  for (size_t i = 0; i < kFrames; ++i) {
    unsigned long length = 0;
    encoder.encode(13001, payload.data(), payload.size(), &length);
    const auto& frame = encoder.frame();
    stream.insert(stream.end(), frame.begin(), frame.end());
  }

  std::vector<char> out(transport::kMaxReceivePayloadSize);
  size_t delivered = 0;
  const auto decode_start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    // A new decoder each round, so the growth of its buffer is part of the time measured.
    transport::ProtocolDecoder decoder;
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      // The stream is 200 * 102428 = 20485600 bytes, so the last piece has only 744.
      decoder.collect(stream.data() + at, std::min(kPiece, stream.size() - at));
      unsigned int id;
      unsigned long length;
      while (decoder.decode(&id, out.data(), &length))
        ++delivered;
    }
  }
  const double decode_s =
      Seconds(std::chrono::steady_clock::now() - decode_start);

  // The floor: moving the same bytes in the same pieces into a buffer and
  // out again, as the decoder must.
  std::vector<char> copy(stream.size());
  const auto copy_start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (size_t at = 0; at < stream.size(); at += kPiece)
      std::memcpy(copy.data() + at, stream.data() + at,
                  std::min(kPiece, stream.size() - at));
    // Each frame adds 28 bytes to its payload, 24 of them in front: payload 1 starts at 102428 +
    // 24 = 102452.
    for (size_t f = 0; f < kFrames; ++f)
      std::memcpy(out.data(), copy.data() + f * (kPayload + 28) + 24, kPayload);
  }
  const double copy_s = Seconds(std::chrono::steady_clock::now() - copy_start);

  const double mb = static_cast<double>(stream.size()) * kRounds / 1e6;
  std::printf("frame decode: %zu frames of %zu bytes in %zu-byte pieces\n",
              delivered, kPayload, kPiece);
  std::printf("  decoder     %8.1f MB/s\n", mb / decode_s);
  std::printf("  memcpy x2   %8.1f MB/s\n", mb / copy_s);
  // Both loops handle the same bytes, so the inverse ratio of times is the ratio of speeds; 1.00
  // would equal the plain copies.
  std::printf("  ratio decoder/memcpy %.2f\n", copy_s / decode_s);
  // A lost or extra frame makes the run fail, since its speed would mean nothing.
  return delivered == kFrames * kRounds ? 0 : 1;
}
