/*
 * Lays out a message as a header of little-endian fields, the payload, and a second copy of the
 * header's CRC. encode() builds the frame in a member buffer, where copy() and frame() find it
 * until the next accepted message replaces it. Only the sequence counter carries over from one
 * frame to the next.
 */
#include "transport/protocol_encoder.h"

#include <cstring>

#include "transport/frame_format.h"

namespace transport {

ProtocolEncoder::ProtocolEncoder() = default;
ProtocolEncoder::~ProtocolEncoder() = default;

bool ProtocolEncoder::encode(unsigned int message_id,
                             const char* payload,
                             unsigned long length,
                             unsigned long* frame_length) {
  if (length > kMaxSendPayloadSize)
    return false;
  data_.resize(kFrameOverhead + length);
  uint8_t* frame = data_.data();
  WriteLE32(frame + kFrameVersionOffset, kProtocolVersion1000);
  WriteLE32(frame + kFrameMessageIdOffset, message_id);
  WriteLE32(frame + kFrameSessionIdOffset, 0);
  WriteLE32(frame + kFrameSequenceOffset, numofpacket++);
  WriteLE32(frame + kFrameLengthOffset, static_cast<uint32_t>(length));
  // Must follow the writes of the fields it covers; the trailer reuses this value.
  const uint32_t crc = FrameCrc(frame, kFrameCrcCoverage);
  WriteLE32(frame + kFrameCrcOffset, crc);
  if (length)
    std::memcpy(frame + kFrameHeaderSize, payload, length);
  WriteLE32(frame + kFrameHeaderSize + length, crc);
  *frame_length = data_.size();
  return true;
}

bool ProtocolEncoder::copy(char* buffer, unsigned long size) const {
  if (size < data_.size())
    return false;
  if (!data_.empty())
    std::memcpy(buffer, data_.data(), data_.size());
  return true;
}

}  // namespace transport
