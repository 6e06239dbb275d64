// What the phone's transport tells its receivers: the channel components,
// the application delegate and the screens. Connection events go to every
// receiver; messages and write reports only to those whose msgid() matches.
// Every method has an empty default body; all are sent on the main run loop.
#ifndef LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORTDELEGATE_H_
#define LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORTDELEGATE_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace phone {

class BaseTransport;

// Transport states.
enum TransportState {
  kTransportStateDisconnected = 0,
  // TCP, handshake and authorisation under way.
  kTransportStateConnecting = 1,
  // Authorised: the channels may send.
  kTransportStateConnected = 2,
};

// Codes of connectFailedWithCode and connectionErrorWithCode, beside -1
// (the attempt could not start), the socket's own codes and 0.
enum TransportError {
  kTransportErrorDesktopDisconnected = -993,
  kTransportErrorDesktopBusy = -994,
  kTransportErrorHandshakeTimeout = -995,
  kTransportErrorAuthorizationTimeout = -996,
  kTransportErrorAuthorizationRejected = -997,
  kTransportErrorIncompatible = -998,
};

class TransportDelegate {
 public:
  virtual ~TransportDelegate() = default;

  // TCP is up, and again just before transportDidConnect.
  virtual void transportWillConnect(BaseTransport* /*transport*/) {}
  // Handshake and authorisation done; state 2.
  virtual void transportDidConnect(BaseTransport* /*transport*/) {}
  // A connection that was up has closed; state 0.
  virtual void transportDidDisconnect(BaseTransport* /*transport*/) {}
  virtual void connectFailedWithCode(int /*code*/) {}
  // An established connection broke or was ended by the host.
  virtual void connectionErrorWithCode(int /*code*/) {}
  // A message of the receiver's channel, the payload as received.
  virtual void packetReceivedWithID(const std::vector<signed char>& /*data*/,
                                    uint32_t /*id*/) {}
  // A message sent on the receiver's channel with `tag` was written, or
  // given up by the write time-out policy.
  virtual void packetWrittenWithID(uint32_t /*id*/, long /*tag*/) {}
  // The receiver's channel; none (the default) receives no messages.
  virtual std::optional<uint32_t> msgid() const { return std::nullopt; }
  // The authorisation request has gone to the host.
  virtual void authorizationWillBegin() {}
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORTDELEGATE_H_
