// Turns one message into one frame. One encoder per connection (host) or per
// connection attempt (phone), so sequence numbers start at 0 each time.
// Not thread-safe; used on the owner's run loop.
#ifndef TRANSPORT_PROTOCOL_ENCODER_H_
#define TRANSPORT_PROTOCOL_ENCODER_H_

#include <cstdint>
#include <vector>

namespace transport {

class ProtocolEncoder {
 public:
  ProtocolEncoder();
  ~ProtocolEncoder();
  ProtocolEncoder(const ProtocolEncoder&) = delete;
  ProtocolEncoder& operator=(const ProtocolEncoder&) = delete;

  // Builds the frame of |length| payload bytes for |message_id| and stores
  // its size in |frame_length|. A payload above 262120 bytes is refused with
  // nothing changed: no sequence number is used up.
  bool encode(unsigned int message_id,
              const char* payload,
              unsigned long length,
              unsigned long* frame_length);

  // Copies the last frame built; false, copying nothing, when |size| is
  // smaller than the frame.
  bool copy(char* buffer, unsigned long size) const;

  // The last frame built, for callers that write it without a copy.
  const std::vector<uint8_t>& frame() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  uint32_t numofpacket = 0;
};

}  // namespace transport

#endif  // TRANSPORT_PROTOCOL_ENCODER_H_
