// The transport the phone application creates: after the handshake it asks
// the host to authorise the device (its UID and name on channel 14) and
// waits up to 30 s for the answer; only an accepted phone reaches the
// connected state. Main run loop only.
#ifndef LUMORAIPHONE_SOURCES_TRANSPORT_AUTHORIZATIONTRANSPORT_H_
#define LUMORAIPHONE_SOURCES_TRANSPORT_AUTHORIZATIONTRANSPORT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "LumoraiPhone/Sources/transport/Transport.h"
#include "platform/cf/run_loop_timer.h"

namespace phone {

class AuthorizationTransport : public Transport {
 public:
  explicit AuthorizationTransport(uint32_t app_id);
  ~AuthorizationTransport() override;

  // Whether the host accepted the phone.
  bool isInitialTaskComplete() override;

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
  void sendAuthorizationRequest();
  void waitTimerFireMethod();
  void startWaitTimer();
  void stopWaitTimer();

  bool bAuthorizationComplete = false;
  // A request went out on this connection and has not been answered.
  bool requestOutstanding_ = false;
  std::unique_ptr<cf::RunLoopTimer> waitTimer;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_TRANSPORT_AUTHORIZATIONTRANSPORT_H_
