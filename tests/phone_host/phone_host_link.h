// For tests of a channel between the phone and the host: the phone's
// transport connected over 127.0.0.1 to the host's, whose authorisation
// component accepts it, both on this thread's run loop. Link with
// lumora_phone_transport, lumora_auth and lumora_test_peer.
#ifndef TESTS_PHONE_HOST_PHONE_HOST_LINK_H_
#define TESTS_PHONE_HOST_PHONE_HOST_LINK_H_

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>

#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "components/auth/auth_component.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "tests/peer/host_harness.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace phone_host_test {

class PhoneHostLink : public component::AuthComponent::Observer {
 public:
  PhoneHostLink() {
    transport::test::ConfigureAsHost(&host_);
    auth_.AddObserver(this);
  }
  ~PhoneHostLink() {
    phone_.disconnect();
    cf::RunPendingPasses(loop_);
    auth_.RemoveObserver(this);
  }
  PhoneHostLink(const PhoneHostLink&) = delete;
  PhoneHostLink& operator=(const PhoneHostLink&) = delete;

  transport::Transport* host() { return &host_; }
  phone::AuthorizationTransport* phone() { return &phone_; }

  // Connects the phone; false unless it got to the connected state.
  bool Connect() {
    if (!host_.GetLocalPort() && !host_.StartListen(0))
      return false;
    phone_.connectToAddress(htonl(INADDR_LOOPBACK), host_.GetLocalPort());
    return RunUntil(
        [&] { return phone_.state() == phone::kTransportStateConnected; });
  }
  // Runs the loop in short passes, so that what other threads do is seen
  // soon, until |done|; false after 10 s without it.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      loop_->RunInMode(cf::kDefaultMode, 0.002, true);
    }
    return true;
  }

 private:
  void authComponentDidReceiveAuthData(component::AuthComponent* auth,
                                       const component::AuthData&) override {
    auth->Accept();
  }

  cf::RunLoop* const loop_ = cf::RunLoop::Current();
  transport::Transport host_;
  component::AuthComponent auth_{&host_, transport::kAuthComponentID};
  phone::AuthorizationTransport phone_{LUMORA_APP_ID};
};

}  // namespace phone_host_test

#endif  // TESTS_PHONE_HOST_PHONE_HOST_LINK_H_
