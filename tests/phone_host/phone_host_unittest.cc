/*
 * Connects the phone's transport to a host transport over loopback, both in one process and served
 * by one run loop. The fixture puts an action component on each side under the same component ID
 * and notes what reaches the host in application_ and what reaches the phone in screens_. A test
 * settles the host's answer, calls Connect(), then waits with RunUntil() for a state or a number
 * of notes before it compares their contents.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/action/ActionComponent.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "components/action/action_component.h"
#include "components/auth/auth_component.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "tests/peer/host_harness.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

// The host application's part: it answers every request as told and notes
// the actions the phone asked for.
class HostApplication : public component::AuthComponent::Observer,
                        public component::ActionComponent::Observer {
 public:
  void authComponentDidReceiveAuthData(component::AuthComponent* auth,
                                       const component::AuthData&) override {
    if (accept)
      auth->Accept();
    else
      auth->Reject();
  }
  void actionComponentDidReceiveAction(component::ActionComponent*,
                                       unsigned int action) override {
    actions.push_back(action);
  }

  // Read when the phone's request arrives, so a test has to change it before it runs the loop.
  bool accept = true;
  std::vector<unsigned int> actions;
};

// What the phone's screens hear.
class PhoneScreens : public phone::TransportDelegate,
                     public phone::ActionComponentDelegate {
 public:
  void transportDidDisconnect(phone::BaseTransport*) override {
    events.push_back("did-disconnect");
  }
  void connectFailedWithCode(int code) override {
    events.push_back("failed " + std::to_string(code));
  }
  void actionComponentDidReceiveAction(phone::ActionComponent*,
                                       uint32_t action) override {
    events.push_back("action " + std::to_string(action));
  }
  void actionComponentDidReceiveRecordTime(phone::ActionComponent*,
                                           uint32_t milliseconds) override {
    events.push_back("record time " + std::to_string(milliseconds));
  }

  // One list for the transport's and the actions' callbacks, so a test can check their order
  // against each other.
  std::vector<std::string> events;
};

class PhoneHostTest : public ::testing::Test {
 protected:
  PhoneHostTest() {
    transport::test::ConfigureAsHost(&host_);
    auth_.AddObserver(&application_);
    host_action_.AddObserver(&application_);
    phone_.registerReceiver(&screens_);
    phone_action_.setDelegate(&screens_);
  }
  // Unregisters the screens first, so the disconnect below is not noted. The loop then runs what
  // the disconnect left pending while the members still exist. The observers come off here because
  // application_ is destroyed before host_action_ and auth_, which were given its address.
  ~PhoneHostTest() override {
    phone_.unregisterReceiver(&screens_);
    phone_.disconnect();
    cf::RunPendingPasses(loop_);
    host_action_.RemoveObserver(&application_);
    auth_.RemoveObserver(&application_);
  }

  void Connect() {
    // Port 0 lets the system choose a free port, so the real one can be read only once listening
    // has started.
    ASSERT_TRUE(host_.StartListen(0));
    phone_.connectToAddress(htonl(INADDR_LOOPBACK), host_.GetLocalPort());
  }
  bool RunUntil(const std::function<bool()>& done) {
    return cf::RunUntil(loop_, done);
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
  // Declared ahead of the components that take its address, so it is built before them and
  // destroyed after them.
  transport::Transport host_;
  component::AuthComponent auth_{&host_, transport::kAuthComponentID};
  component::ActionComponent host_action_{&host_,
                                          transport::kActionComponentID};
  HostApplication application_;
  phone::AuthorizationTransport phone_{LUMORA_APP_ID};
  phone::ActionComponent phone_action_{&phone_, transport::kActionComponentID};
  PhoneScreens screens_;
};

TEST_F(PhoneHostTest, AcceptedPhoneTradesActions) {
  Connect();
  ASSERT_TRUE(RunUntil(
      [&] { return phone_.state() == phone::kTransportStateConnected; }));
  // Fatal when null, since the next line dereferences it.
  ASSERT_TRUE(phone_.remoteAppVersion());
  EXPECT_EQ(LUMORA_HOST_VERSION, phone_.remoteAppVersion()->GetString());

  for (uint32_t action : {1u, 2u, 3u})
    phone_action_.doAction(action);
  ASSERT_TRUE(RunUntil([&] { return application_.actions.size() == 3; }));
  EXPECT_EQ((std::vector<unsigned int>{1, 2, 3}), application_.actions);

  host_action_.SendRecordTime(1234);
  host_action_.DoAction(2);
  // Connecting adds nothing to events, so these two are the whole list.
  ASSERT_TRUE(RunUntil([&] { return screens_.events.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"record time 1234", "action 2"}),
            screens_.events);
}

TEST_F(PhoneHostTest, RejectedPhone) {
  application_.accept = false;
  Connect();
  // A refusal gives two callbacks, the failure code and then the disconnect; waiting for the first
  // alone could leave the list short.
  ASSERT_TRUE(RunUntil([&] { return screens_.events.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"failed -997", "did-disconnect"}),
            screens_.events);
  EXPECT_EQ(phone::kTransportStateDisconnected, phone_.state());
}

}  // namespace
