/*
 * Puts an authorisation round trip between the handshake and the connected state. Transport
 * reports a passed handshake through the virtual dataSenderDidConnect, which lands here and sends
 * the request; an accepting answer then calls Transport's version directly to finish connecting.
 * bAuthorizationComplete, requestOutstanding_ and waitTimer hold the progress, and the failure,
 * disconnect and stopTimers overrides clear it for the next connection.
 */
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"

#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"
#include "components/auth/AuthData.h"
#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "platform/device/device.h"
#include "transport/transport_constants.h"

namespace phone {

namespace {

constexpr double kAuthorizationTimeoutSeconds = 30.0;
// Message types of the authorisation channel.
constexpr unsigned int kAuthRequest = 1;
constexpr unsigned int kAuthResult = 2;

}  // namespace

AuthorizationTransport::AuthorizationTransport(uint32_t app_id)
    : Transport(app_id) {}

AuthorizationTransport::~AuthorizationTransport() = default;

bool AuthorizationTransport::isInitialTaskComplete() {
  return bAuthorizationComplete;
}

// Runs twice in a normal attempt: when TCP comes up the call passes down and starts the handshake,
// and after the handshake it sends the request. The qualified isInitialTaskComplete asks about the
// handshake alone; the override here answers for the authorisation.
void AuthorizationTransport::dataSenderDidConnect(DataSender* sender) {
  if (Transport::isInitialTaskComplete() && !bAuthorizationComplete) {
    sendAuthorizationRequest();
    return;
  }
  Transport::dataSenderDidConnect(sender);
}

void AuthorizationTransport::sendAuthorizationRequest() {
  PHONE_LOG(kLogInfo, "Send authorization packet");
  notifyReceivers(
      [](TransportDelegate* receiver) { receiver->authorizationWillBegin(); });
  component::AuthData data;
  data.uid = device::UniqueIdentifier();
  data.name = device::DeviceName();
  component::MessageParser request(kAuthRequest);
  const bool packed = component::AuthRequestParser::Write(&request, data);
  CHECK(packed) << "Couldn't pack data";
  if (!packed || request.size() == 0) {
    PHONE_LOG(kLogError, "Error\tCan't fill authorization info");
    disconnect();
    return;
  }
  startWaitTimer();
  requestOutstanding_ = true;
  send(component::MessageBytes(request), transport::kAuthComponentID);
}

void AuthorizationTransport::packetReceivedWithID(
    uint32_t id,
    const std::vector<signed char>& data) {
  if (id != transport::kAuthComponentID) {
    Transport::packetReceivedWithID(id, data);
    return;
  }
  component::MessageParser message(reinterpret_cast<const char*>(data.data()),
                                   static_cast<int>(data.size()), false);
  // An answer counts only for the request of this connection.
  if (message.type() != kAuthResult || !requestOutstanding_ ||
      state() != kTransportStateConnecting)
    return;
  stopWaitTimer();
  // Cleared before the result is handled, so a second answer on this connection is dropped by the
  // check above.
  requestOutstanding_ = false;
  unsigned int result = 0;
  component::AuthResponseParser::Read(&message, &result);
  if (result != 0) {
    bAuthorizationComplete = true;
    // bHandshakeComplete is still set, so this goes on to the connected state instead of sending
    // another handshake.
    Transport::dataSenderDidConnect(sender());
    return;
  }
  // Reported before disconnect(), which carries no code of its own.
  Transport::dataSenderConnectDidFailWithCode(
      sender(), kTransportErrorAuthorizationRejected);
  disconnect();
}

// The state picks the report: a host that leaves during authorisation gives
// connectFailedWithCode(-993), the same notice once connected gives connectionErrorWithCode(-993),
// and in the disconnected state nothing is reported.
void AuthorizationTransport::dataSenderConnectionErrorWithCode(
    DataSender* sender,
    int code) {
  bAuthorizationComplete = false;
  if (state() == kTransportStateConnected)
    Transport::dataSenderConnectionErrorWithCode(sender, code);
  else if (state() == kTransportStateConnecting)
    Transport::dataSenderConnectDidFailWithCode(sender, code);
}

void AuthorizationTransport::dataSenderConnectDidFailWithCode(
    DataSender* sender,
    int code) {
  PHONE_LOG(kLogInfo, "Code: %d", code);
  bAuthorizationComplete = false;
  Transport::dataSenderConnectDidFailWithCode(sender, code);
}

void AuthorizationTransport::dataSenderDidDisconnect(DataSender* sender) {
  PHONE_LOG(kLogInfo, "Authorization transport disconnected");
  bAuthorizationComplete = false;
  Transport::dataSenderDidDisconnect(sender);
}

void AuthorizationTransport::waitTimerFireMethod() {
  PHONE_LOG(kLogInfo, "Authorization timeout elapsed");
  stopWaitTimer();
  Transport::dataSenderConnectDidFailWithCode(
      sender(), kTransportErrorAuthorizationTimeout);
  disconnect();
}

// A running timer is kept, so a second start does not extend the wait.
void AuthorizationTransport::startWaitTimer() {
  if (!waitTimer) {
    waitTimer = StartTimer(kAuthorizationTimeoutSeconds,
                           [this] { waitTimerFireMethod(); });
  }
}

void AuthorizationTransport::stopWaitTimer() {
  waitTimer.reset();
}

// Clearing requestOutstanding_ here makes packetReceivedWithID ignore an answer that arrives after
// the attempt failed or ended.
void AuthorizationTransport::stopTimers() {
  stopWaitTimer();
  requestOutstanding_ = false;
  Transport::stopTimers();
}

}  // namespace phone
