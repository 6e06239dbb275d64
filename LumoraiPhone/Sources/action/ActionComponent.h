// The phone's end of the action channel (91001): the camera screen asks the
// host to start or stop recording or to take a snapshot, and, as the
// delegate, hears what the host did and how long its recording has run.
// Main run loop only.
#ifndef LUMORAIPHONE_SOURCES_ACTION_ACTIONCOMPONENT_H_
#define LUMORAIPHONE_SOURCES_ACTION_ACTIONCOMPONENT_H_

#include <cstdint>
#include <vector>

#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"

namespace component {
class MessageParser;
}

namespace phone {

class ActionComponent;

// Both optional.
class ActionComponentDelegate {
 public:
  virtual ~ActionComponentDelegate() = default;
  // 1 start recording, 2 stop recording, 3 snapshot.
  virtual void actionComponentDidReceiveAction(ActionComponent* /*component*/,
                                               uint32_t /*action*/) {}
  // The milliseconds the host has recorded so far.
  virtual void actionComponentDidReceiveRecordTime(
      ActionComponent* /*component*/,
      uint32_t /*milliseconds*/) {}
};

class ActionComponent : public BasePacketReceiver {
 public:
  ActionComponent(BaseTransport* transport, uint32_t msgid);

  ActionComponentDelegate* delegate() const { return delegate_; }
  // Not owned.
  void setDelegate(ActionComponentDelegate* delegate) { delegate_ = delegate; }

  // Sends a message whose type is `action`, without fields; only while the
  // transport is connected.
  void doAction(uint32_t action);

  // TransportDelegate.
  void packetReceivedWithID(const std::vector<signed char>& data,
                            uint32_t id) override;

 private:
  void onSyncRecordTimeMessage(component::MessageParser* message);

  ActionComponentDelegate* delegate_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_ACTION_ACTIONCOMPONENT_H_
