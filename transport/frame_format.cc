/*
 * Computes the frame checksum one byte at a time through the shared table, and stores or loads
 * header words byte by byte, so neither host byte order nor alignment matters.
 */
#include "transport/frame_format.h"

namespace transport {

uint32_t FrameCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i)
    crc = crc_32_tab[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

void WriteLE32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace transport
