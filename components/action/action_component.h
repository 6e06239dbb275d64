// The host's end of the action channel: the phone asks it to start or stop
// recording or to take a snapshot (types 1 to 3), which it hands to its
// observers; it tells the phone what the host did, and while recording how
// long the recording has run (type 4). Main run loop only.
#ifndef COMPONENTS_ACTION_ACTION_COMPONENT_H_
#define COMPONENTS_ACTION_ACTION_COMPONENT_H_

#include <vector>

#include "base/observer_list.h"
#include "components/auth/transport_observer_impl.h"

namespace component {

class ActionComponent : public TransportObserverImpl {
 public:
  // Called synchronously in registration order; an observer may add or
  // remove observers while notified.
  class Observer {
   public:
    // 1 start recording, 2 stop recording, 3 snapshot.
    virtual void actionComponentDidReceiveAction(ActionComponent* /*sender*/,
                                                 unsigned int /*action*/) {}

   protected:
    ~Observer() = default;
  };

  // The host passes transport::kActionComponentID.
  ActionComponent(transport::Transport* transport, unsigned int msg_id);
  ~ActionComponent() override;

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // Sends a message of type `action` without fields; nothing without an
  // active phone.
  void DoAction(unsigned int action);
  // Sends the milliseconds recorded so far; nothing without an active phone.
  void SendRecordTime(unsigned int milliseconds);

  // transport::Transport::Observer:
  void transportDidReceiveMessage(
      transport::Transport* transport,
      unsigned int msg_id,
      const std::vector<signed char>& payload) override;

 private:
  ObserverList<Observer> observers_;
};

}  // namespace component

#endif  // COMPONENTS_ACTION_ACTION_COMPONENT_H_
