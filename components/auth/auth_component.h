// The host's end of the authorisation channel: it reads the phone's request
// (device UID and name) and hands it to its observers, the application,
// which decides and calls Accept or Reject; the answer goes back to the
// phone, and an accepted phone's other channels open on the transport. Main
// run loop only.
#ifndef COMPONENTS_AUTH_AUTH_COMPONENT_H_
#define COMPONENTS_AUTH_AUTH_COMPONENT_H_

#include <vector>

#include "base/observer_list.h"
#include "components/auth/AuthData.h"
#include "components/auth/transport_observer_impl.h"

namespace component {

class AuthComponent : public TransportObserverImpl {
 public:
  // Called synchronously in registration order; an observer may add or
  // remove observers while notified.
  class Observer {
   public:
    // |data| is the component's own record, valid until the next request.
    virtual void authComponentDidReceiveAuthData(AuthComponent* /*sender*/,
                                                 const AuthData& /*data*/) {}
    virtual void authComponentDidAccept(AuthComponent* /*sender*/) {}
    virtual void authComponentDidReject(AuthComponent* /*sender*/) {}

   protected:
    ~Observer() = default;
  };

  // The host passes transport::kAuthComponentID.
  AuthComponent(transport::Transport* transport, unsigned int msg_id);
  ~AuthComponent() override;

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // Answers the active phone with acceptance and opens its other channels.
  // Nothing at all without an active phone.
  void Accept();
  // Answers the active phone, if any, with rejection; the observers hear of
  // it either way.
  void Reject();

  // transport::Transport::Observer:
  void transportDidReceiveMessage(
      transport::Transport* transport,
      unsigned int msg_id,
      const std::vector<signed char>& payload) override;

 private:
  void SendAnswer(unsigned int result);

  ObserverList<Observer> observers_;
  AuthData auth_data_;
};

}  // namespace component

#endif  // COMPONENTS_AUTH_AUTH_COMPONENT_H_
