/*
 * Adds the handshake to BaseTransport and acts on the host's disconnect notice. When TCP comes up,
 * dataSenderDidConnect sends the handshake and stops there; an answer with the same application id
 * sets bHandshakeComplete and calls dataSenderDidConnect again, virtually, so that a subclass can
 * add a step before the connected state. The failure, error and disconnect callbacks clear the
 * flag, so that the next connection shakes hands anew.
 */
#include "LumoraiPhone/Sources/transport/Transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "LumoraiPhone/Sources/UIDevice+Helpers.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "platform/device/device.h"
#include "transport/handshake.h"
#include "transport/transport_constants.h"

namespace phone {

namespace {

constexpr double kHandshakeTimeoutSeconds = 5.0;

}  // namespace

Transport::Transport(uint32_t app_id) : appID_(app_id) {}

Transport::~Transport() = default;

// For example, "2.1.4" with build 310 gives {2, 1, 4, 310}, but "2.1" makes sscanf return 2, so
// the numbers it did read are left out and the result is {0, 0, 0, 310}.
std::array<uint32_t, 4> Transport::HandshakeVersionWords(
    const std::string& bundle_version,
    int build_number) {
  int major = 0, minor = 0, patch = 0;
  std::array<uint32_t, 4> words = {0, 0, 0, 0};
  if (std::sscanf(bundle_version.c_str(), "%d.%d.%d", &major, &minor, &patch) ==
      3) {
    words = {static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
             static_cast<uint32_t>(patch), 0};
  }
  words[3] = static_cast<uint32_t>(build_number);
  return words;
}

bool Transport::isInitialTaskComplete() {
  return bHandshakeComplete;
}

std::string Transport::peerName() const {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!getSocketAddress(&address, &port))
    return std::string();
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
  return dotted;
}

// Handshake and disconnect messages end here; they do not reach a receiver even if its msgid()
// matches.
void Transport::packetReceivedWithID(uint32_t id,
                                     const std::vector<signed char>& data) {
  if (id == transport::kTransportMsgHandshake)
    onHandshakeMessage(data);
  else if (id == transport::kTransportMsgDisconnect)
    onDisconnectMessage(data);
  else
    BaseTransport::packetReceivedWithID(id, data);
}

void Transport::sendHandshakeMessage() {
  PHONE_LOG(kLogInfo, "Sending handshake message...");
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const uint32_t pin = static_cast<uint32_t>(std::rand());
  PHONE_LOG(kLogInfo, "Message PIN: %u", pin);
  const std::array<uint32_t, 4> version =
      HandshakeVersionWords(device::BundleVersion(), device::BuildNumber());
  std::unique_ptr<DictionaryValue> info = transport::CreateHandshakeInfo(
      appID_, version, device::SystemName(), device::SystemVersion());
  info->SetString(transport::kTransportAppInfoDeviceModelKey,
                  UIDevice::currentDevice().platformName());
  // The six 32-bit words, application id, four version words and PIN, make up the 24-byte prefix.
  const std::vector<signed char> payload = transport::EncodeHandshake(
      {appID_, version[0], version[1], version[2], version[3], pin},
      info.get());
  startWaitHandshakeTimer();
  send(payload, transport::kTransportMsgHandshake);
}

void Transport::onHandshakeMessage(const std::vector<signed char>& data) {
  stopWaitHandshakeTimer();
  uint32_t app_id = 0;
  std::unique_ptr<base::Version> version =
      transport::ReadHandshakeVersion(data);
  // An answer too short to hold the id, or without a readable version, is refused just like one
  // with another application id.
  if (!transport::ReadHandshakeWord(data, 0, &app_id) || !version ||
      app_id != appID_) {
    PHONE_LOG(kLogInfo, "Versions are not compatible. Desktop: %u", app_id);
    dataSenderConnectDidFailWithCode(sender(), kTransportErrorIncompatible);
    disconnect();
    return;
  }
  PHONE_LOG(kLogInfo, "Handshake passed.");
  remoteAppVersion_ = std::move(version);
  PHONE_LOG(kLogInfo, "Desktop App v%s",
            remoteAppVersion_->GetString().c_str());
  // Dropped first, so that a host too old to send the block does not appear with the one of the
  // host before it.
  remoteAppInfo_.reset();
  if (remoteAppVersion_->CompareToString(transport::kNewerFormsVersion) >= 0) {
    remoteAppInfo_ =
        transport::ReadHandshakeInfo(data, transport::kHostHandshakePrefixSize);
  }
  bHandshakeComplete = true;
  // The flag must be set by now, or this call would send the handshake again. Nothing on this path
  // reads the sender, so null will do.
  dataSenderDidConnect(nullptr);
}

// A notice too short to hold a reason, or with one not listed, still ends the connection, but
// without a code from here.
void Transport::onDisconnectMessage(const std::vector<signed char>& data) {
  uint32_t reason = 0;
  if (transport::ReadHandshakeWord(data, 0, &reason)) {
    PHONE_LOG(kLogInfo, "Received 'diconnect' message. Reason: %u", reason);
    switch (reason) {
      case transport::kDisconnectReasonNormal:
        dataSenderConnectionErrorWithCode(sender(),
                                          kTransportErrorDesktopDisconnected);
        break;
      case transport::kDisconnectReasonBusy:
        dataSenderConnectDidFailWithCode(sender(), kTransportErrorDesktopBusy);
        break;
      case transport::kDisconnectReasonIncompatible:
      case 3:
        dataSenderConnectDidFailWithCode(sender(), kTransportErrorIncompatible);
        break;
    }
  }
  disconnect();
}

// bHandshakeComplete is false as long as this timer runs, because onHandshakeMessage stops the
// timer before setting it. There is no flag to clear, so the report goes straight to
// BaseTransport.
void Transport::waitHandshakeTimerFireMethod() {
  PHONE_LOG(kLogInfo, "Handshake timeout elapsed");
  stopWaitHandshakeTimer();
  BaseTransport::dataSenderConnectDidFailWithCode(
      sender(), kTransportErrorHandshakeTimeout);
  disconnect();
}

void Transport::startWaitHandshakeTimer() {
  if (!waitHandshakeTimer) {
    waitHandshakeTimer = StartTimer(kHandshakeTimeoutSeconds,
                                    [this] { waitHandshakeTimerFireMethod(); });
  }
}

void Transport::stopWaitHandshakeTimer() {
  waitHandshakeTimer.reset();
}

// An override must call this one too; otherwise the timer could outlast its connection and report
// -995 for it later.
void Transport::stopTimers() {
  stopWaitHandshakeTimer();
}

void Transport::dataSenderDidConnect(DataSender* sender) {
  // Called for its report: every receiver hears transportWillConnect.
  BaseTransport::isInitialTaskComplete();
  if (!bHandshakeComplete) {
    sendHandshakeMessage();
    return;
  }
  BaseTransport::dataSenderDidConnect(sender);
}

void Transport::dataSenderDidDisconnect(DataSender* sender) {
  PHONE_LOG(kLogInfo, "Disconnected");
  // Cleared before the receivers are told: one that reconnects from transportDidDisconnect would
  // otherwise start with the flag set and skip the handshake.
  bHandshakeComplete = false;
  BaseTransport::dataSenderDidDisconnect(sender);
}

void Transport::dataSenderConnectDidFailWithCode(DataSender* sender, int code) {
  PHONE_LOG(kLogInfo, "Connection failed: %d", code);
  bHandshakeComplete = false;
  BaseTransport::dataSenderConnectDidFailWithCode(sender, code);
}

void Transport::dataSenderConnectionErrorWithCode(DataSender* sender,
                                                  int code) {
  bHandshakeComplete = false;
  BaseTransport::dataSenderConnectionErrorWithCode(sender, code);
}

// A null transport and one whose handshake has not yet passed also give false. The version is kept
// after a disconnect until the next accepted handshake replaces it, so the answer describes the
// current host only once its handshake has passed.
bool HostSpeaksNewerForms(const BaseTransport* transport) {
  const auto* handshaking = dynamic_cast<const Transport*>(transport);
  const base::Version* version =
      handshaking ? handshaking->remoteAppVersion() : nullptr;
  return version &&
         version->CompareToString(transport::kNewerFormsVersion) >= 0;
}

}  // namespace phone
