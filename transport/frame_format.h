// The frame that carries every message on the phone-host TCP stream: a
// 24-byte header guarded by a CRC, the payload, and a trailer repeating the
// CRC. Shared by ProtocolEncoder and ProtocolDecoder of both programs.
#ifndef TRANSPORT_FRAME_FORMAT_H_
#define TRANSPORT_FRAME_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace transport {

// The version word; its bytes 01 00 00 00 are what the decoder syncs on.
inline constexpr uint32_t kProtocolVersion1000 = 1;

inline constexpr size_t kFrameHeaderSize = 24;
inline constexpr size_t kFrameCrcCoverage = 20;
inline constexpr size_t kFrameTrailerSize = 4;
inline constexpr size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;

// Largest payload an encoder frames and largest a decoder accepts.
inline constexpr size_t kMaxSendPayloadSize = 262120;
inline constexpr size_t kMaxReceivePayloadSize = 262144;

// Header word offsets.
inline constexpr size_t kFrameVersionOffset = 0;
inline constexpr size_t kFrameMessageIdOffset = 4;
inline constexpr size_t kFrameSessionIdOffset = 8;
inline constexpr size_t kFrameSequenceOffset = 12;
inline constexpr size_t kFrameLengthOffset = 16;
inline constexpr size_t kFrameCrcOffset = 20;

namespace internal {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
}  // namespace internal

// The reflected CRC-32 table of polynomial 0xEDB88320.
inline constexpr std::array<uint32_t, 256> crc_32_tab =
    internal::MakeCrcTable();

// The frame CRC starts from 0 and has no final inversion, unlike the usual
// CRC-32, so the digits 1 to 9 give 0x2DFD2D88.
uint32_t FrameCrc(const uint8_t* data, size_t size);

// Little-endian words in and out of byte buffers.
uint32_t ReadLE32(const uint8_t* p);
void WriteLE32(uint8_t* p, uint32_t value);

}  // namespace transport

#endif  // TRANSPORT_FRAME_FORMAT_H_
