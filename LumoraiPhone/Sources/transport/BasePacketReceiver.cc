/*
 * Ties a channel's receiver to the transport's list from construction to destruction, and leads
 * the shorter send forms into the full one, which holds the state check.
 */
#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"

namespace phone {

BasePacketReceiver::BasePacketReceiver(BaseTransport* transport, uint32_t msgid)
    : msgid_(msgid), transport_(transport) {
  transport_->registerReceiver(this);
}

BasePacketReceiver::~BasePacketReceiver() {
  transport_->unregisterReceiver(this);
}

void BasePacketReceiver::send(const std::vector<signed char>& data,
                              double timeout,
                              long tag) {
  if (transport_->state() == kTransportStateConnected)
    transport_->send(data, msgid_, timeout, tag);
}

// The time-out is ignored: a call with 5.0 still sends with -1.
void BasePacketReceiver::send(const std::vector<signed char>& data, double) {
  send(data, -1, 0);
}

void BasePacketReceiver::send(const std::vector<signed char>& data) {
  send(data, -1, 0);
}

}  // namespace phone
