// The base of the phone's channel components (video 13001, audio 56001,
// action 91001): it binds a channel id to the transport, registers itself as
// a receiver for its lifetime and sends under its id, only while the
// transport is connected. Main run loop only.
#ifndef LUMORAIPHONE_SOURCES_TRANSPORT_BASEPACKETRECEIVER_H_
#define LUMORAIPHONE_SOURCES_TRANSPORT_BASEPACKETRECEIVER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "LumoraiPhone/Sources/transport/BaseTransport.h"
#include "LumoraiPhone/Sources/transport/TransportDelegate.h"

namespace phone {

class BasePacketReceiver : public TransportDelegate {
 public:
  // `transport` outlives the receiver.
  BasePacketReceiver(BaseTransport* transport, uint32_t msgid);
  ~BasePacketReceiver() override;
  BasePacketReceiver(const BasePacketReceiver&) = delete;
  BasePacketReceiver& operator=(const BasePacketReceiver&) = delete;

  std::optional<uint32_t> msgid() const override { return msgid_; }
  BaseTransport* transport() const { return transport_; }

  // Sent only in the connected state; otherwise dropped without a report.
  // `timeout` in seconds, -1 none.
  void send(const std::vector<signed char>& data, double timeout, long tag);
  // Both without a time-out and with tag 0.
  void send(const std::vector<signed char>& data, double timeout);
  void send(const std::vector<signed char>& data);

 private:
  const uint32_t msgid_;
  BaseTransport* const transport_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_TRANSPORT_BASEPACKETRECEIVER_H_
