// Collects the bytes that arrive from a socket, finds frames in them, checks
// their CRCs and hands out one message at a time, resynchronising byte by
// byte after anything that is not a valid frame. One decoder per connection;
// not thread-safe.
#ifndef TRANSPORT_PROTOCOL_DECODER_H_
#define TRANSPORT_PROTOCOL_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace transport {

class ProtocolDecoder {
 public:
  ProtocolDecoder();
  ~ProtocolDecoder();
  ProtocolDecoder(const ProtocolDecoder&) = delete;
  ProtocolDecoder& operator=(const ProtocolDecoder&) = delete;

  // Appends one arrival of bytes.
  void collect(const char* data, unsigned long length);

  // Delivers the next complete frame: its message id, its payload copied into
  // |payload| (which must hold 262144 bytes) and the payload length. False
  // when the bytes collected hold no further complete frame. Call after each
  // collect() until it returns false.
  bool decode(unsigned int* message_id, char* payload, unsigned long* length);

 private:
  // Scan again from one byte after the rejected frame's first byte.
  void Resynchronise();
  // Drops the bytes before the frame being checked, which can no longer
  // start one, so that garbage is not held while more bytes are awaited.
  // Returns false.
  bool Wait();

  std::vector<uint8_t> data_;
  size_t message_start_ = 0;
  size_t message_position_ = 0;
  size_t message_end_ = 0;
  int state_ = 0;
};

}  // namespace transport

#endif  // TRANSPORT_PROTOCOL_DECODER_H_
