/*
 * Finds frames in a byte stream with a state machine that survives between calls. collect() only
 * appends; decode() resumes in the stored state and runs until it has a message or needs more
 * bytes. message_start_ marks the frame being tried and message_position_ how far the checks have
 * come. A failed check goes through Resynchronise(), while a shortage of bytes ends in Wait() or,
 * when no frame has been started, in an emptied buffer.
 */
#include "transport/protocol_decoder.h"

#include <cstring>

#include "transport/frame_format.h"

namespace transport {

namespace {

// The values matter: the version states are stepped with ++state_ through 1, 2 and 3 into kHeader,
// 2 having no name, and kSeek must match the header's initial 0.
enum State {
  kSeek = 0,
  kVersionByte1 = 1,
  kVersionByte3 = 3,
  kHeader = 4,
  kHeaderCrc = 5,
  kPayload = 6,
  kTrailer = 7,
  kDeliver = 8,
};

}  // namespace

ProtocolDecoder::ProtocolDecoder() = default;
ProtocolDecoder::~ProtocolDecoder() = default;

void ProtocolDecoder::collect(const char* data, unsigned long length) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  data_.insert(data_.end(), bytes, bytes + length);
}

// Goes back to just after the rejected start, not on from the failed check, because a real frame
// may begin inside the bytes already passed.
void ProtocolDecoder::Resynchronise() {
  state_ = kSeek;
  message_position_ = message_start_ + 1;
}

// Both offsets move with the data: start 100 and position 124 become 0 and 24. The state is kept,
// so the next decode() repeats the check that ran short. message_end_ needs no shift, as it is set
// and used within one call with no wait between.
bool ProtocolDecoder::Wait() {
  if (message_start_ > 0) {
    data_.erase(data_.begin(), data_.begin() + message_start_);
    message_position_ -= message_start_;
    message_start_ = 0;
  }
  return false;
}

bool ProtocolDecoder::decode(unsigned int* message_id,
                             char* payload,
                             unsigned long* length) {
  const size_t size = data_.size();
  // This pointer stays good for the whole call because the branches that change data_ return at
  // once. It must be fetched anew each call, since collect() may reallocate.
  const uint8_t* bytes = data_.data();
  for (;;) {
    switch (state_) {
      case kSeek: {
        const void* start = message_position_ < size
                                ? std::memchr(bytes + message_position_, 0x01,
                                              size - message_position_)
                                : nullptr;
        if (!start) {
          // Nothing before the scan position can start a frame any more, so
          // garbage is dropped rather than kept until the next frame.
          data_.clear();
          message_position_ = 0;
          return false;
        }
        message_start_ = static_cast<const uint8_t*>(start) - bytes;
        message_position_ = message_start_ + 1;
        state_ = kVersionByte1;
        break;
      }
      // Version 1 in little-endian order is 01 00 00 00; these states check the three zeros one at
      // a time.
      case kVersionByte1:
      case kVersionByte1 + 1:
      case kVersionByte3:
        if (message_position_ >= size)
          return Wait();
        if (bytes[message_position_] == 0) {
          ++state_;
          ++message_position_;
        } else {
          Resynchronise();
        }
        break;
      case kHeader: {
        const size_t header_end = message_start_ + kFrameHeaderSize;
        if (size < header_end) {
          message_position_ = size;
          return Wait();
        }
        message_position_ = header_end;
        const uint32_t payload_length =
            ReadLE32(bytes + message_start_ + kFrameLengthOffset);
        // Bounds both the bytes awaited for one frame and the copy into the caller's buffer.
        if (payload_length > kMaxReceivePayloadSize)
          Resynchronise();
        else
          state_ = kHeaderCrc;
        break;
      }
      case kHeaderCrc: {
        const uint8_t* header = bytes + message_start_;
        // Checked before waiting for the payload, so a damaged length is refused here instead of
        // holding up the stream until that many bytes arrive.
        if (FrameCrc(header, kFrameCrcCoverage) ==
            ReadLE32(header + kFrameCrcOffset)) {
          state_ = kPayload;
        } else {
          Resynchronise();
        }
        break;
      }
      case kPayload: {
        // The length is read from the buffer again, since this state may be resumed in a later
        // call.
        const size_t payload_end =
            message_start_ + kFrameHeaderSize +
            ReadLE32(bytes + message_start_ + kFrameLengthOffset);
        if (size < payload_end) {
          message_position_ = size;
          return Wait();
        }
        message_position_ = payload_end;
        state_ = kTrailer;
        break;
      }
      case kTrailer: {
        const size_t trailer_end = message_position_ + kFrameTrailerSize;
        if (size < trailer_end)
          return Wait();
        const uint8_t* header = bytes + message_start_;
        // The trailer is compared with the header's CRC, not computed from the payload.
        if (ReadLE32(bytes + message_position_) ==
            ReadLE32(header + kFrameCrcOffset)) {
          message_position_ = trailer_end;
          message_end_ = trailer_end;
          state_ = kDeliver;
        } else {
          Resynchronise();
        }
        break;
      }
      case kDeliver: {
        const uint8_t* header = bytes + message_start_;
        const uint32_t payload_length = ReadLE32(header + kFrameLengthOffset);
        *message_id = ReadLE32(header + kFrameMessageIdOffset);
        if (payload_length)
          std::memcpy(payload, header + kFrameHeaderSize, payload_length);
        *length = payload_length;
        // The delivered frame stays in the buffer until the scan next waits
        // for bytes, so a burst of frames is dropped in one go, not one
        // frame at a time.
        message_position_ = message_end_;
        message_start_ = message_end_;
        state_ = kSeek;
        return true;
      }
      default:
        state_ = kSeek;
        break;
    }
  }
}

}  // namespace transport
