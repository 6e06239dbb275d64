// The phone's transport with the handshake: the phone speaks first (message
// 3 with a 24-byte prefix and its information block), the host's answer
// must come within 5 s and carry the same application id, and the host's
// disconnect notice (message 6) ends the connection with a reported reason.
// Main run loop only.
#ifndef LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORT_H_
#define LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/transport/BaseTransport.h"
#include "base/values.h"
#include "base/version.h"
#include "platform/cf/run_loop_timer.h"

namespace phone {

class Transport : public BaseTransport {
 public:
  explicit Transport(uint32_t app_id);
  ~Transport() override;

  // The version words the handshake carries for a bundle version and build
  // number: the three "%d.%d.%d" numbers and the build, or 0, 0, 0 and the
  // build when the version has fewer than three numbers.
  static std::array<uint32_t, 4> HandshakeVersionWords(
      const std::string& bundle_version,
      int build_number);

  // Whether the handshake passed.
  bool isInitialTaskComplete() override;
  // The host's version and information block from its handshake; null when
  // absent (the block is absent for hosts older than 2.0).
  const base::Version* remoteAppVersion() const {
    return remoteAppVersion_.get();
  }
  const DictionaryValue* remoteAppInfo() const { return remoteAppInfo_.get(); }
  // The connected host's dotted IPv4 address; empty without a socket.
  std::string peerName() const;

  // DataSenderDelegate.
  void dataSenderDidConnect(DataSender* sender) override;
  void dataSenderDidDisconnect(DataSender* sender) override;
  void dataSenderConnectDidFailWithCode(DataSender* sender, int code) override;
  void dataSenderConnectionErrorWithCode(DataSender* sender, int code) override;

 protected:
  void packetReceivedWithID(uint32_t id,
                            const std::vector<signed char>& data) override;
  void stopTimers() override;

 private:
  void sendHandshakeMessage();
  void onHandshakeMessage(const std::vector<signed char>& data);
  void onDisconnectMessage(const std::vector<signed char>& data);
  void waitHandshakeTimerFireMethod();
  void startWaitHandshakeTimer();
  void stopWaitHandshakeTimer();

  const uint32_t appID_;
  bool bHandshakeComplete = false;
  std::unique_ptr<cf::RunLoopTimer> waitHandshakeTimer;
  std::unique_ptr<base::Version> remoteAppVersion_;
  std::unique_ptr<DictionaryValue> remoteAppInfo_;
};

// Whether the host that `transport` is connected to speaks the channels'
// newer forms: its handshake gave "2.0" or later. False for a transport
// without a handshake.
bool HostSpeaksNewerForms(const BaseTransport* transport);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_TRANSPORT_TRANSPORT_H_
