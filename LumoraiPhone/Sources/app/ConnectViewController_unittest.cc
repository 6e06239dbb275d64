#include "LumoraiPhone/Sources/app/ConnectViewController.h"

#include <arpa/inet.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"
#include "LumoraiPhone/Sources/app/screen_test.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "platform/dnssd/fake_browser.h"
#include "platform/uikit/application.h"
#include "tests/peer/scripted_host.h"

namespace phone {
namespace {

class ConnectTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Launch(&connect_, [this] { return connect_.isManualConnect(); });
  }
  // Which child is shown and which children have appeared.
  std::string Shown() {
    std::string shown = connect_.isManualConnect() ? "manual" : "list";
    if (bonjour_.appeared())
      shown += " list-appeared";
    if (manual_.appeared())
      shown += " manual-appeared";
    const bool list_in = bonjour_.view()->superview() == connect_.view();
    const bool manual_in = manual_.view()->superview() == connect_.view();
    return shown + (list_in ? " list-in" : "") +
           (manual_in ? " manual-in" : "");
  }

  BonjourConnectViewController bonjour_{
      std::make_unique<dnssd::FakeServiceBrowser>()};
  ManualConnectViewController manual_;
  uikit::ViewController about_;
  ConnectViewController connect_{&bonjour_, &manual_, &about_};
};

// A switch shows the other child at once and refuses every touch for the
// 0.7 s of the flip; the children hear did-appear and did-disappear at
// its end. The child shown survives the About screen's push and pop.
TEST_F(ConnectTest, FlipsBetweenTheChildren) {
  EXPECT_EQ("list list-appeared list-in", Shown());
  EXPECT_EQ(44, bonjour_.view()->frame().y);
  EXPECT_EQ(uikit::ViewController::kScreenHeight - 44,
            bonjour_.view()->frame().height);

  ASSERT_TRUE(bonjour_.manualConnectButton()->tap());
  EXPECT_EQ("manual list-appeared manual-in", Shown());
  EXPECT_FALSE(manual_.connectButton()->tap());
  EXPECT_FALSE(connect_.aboutButton()->tap());
  Advance(0.69);
  EXPECT_FALSE(manual_.connectButton()->tap());
  Advance(0.02);
  EXPECT_EQ("manual manual-appeared manual-in", Shown());

  ASSERT_TRUE(connect_.aboutButton()->tap());
  EXPECT_EQ(&about_, delegate_->rootController()->topViewController());
  EXPECT_FALSE(manual_.appeared());
  delegate_->rootController()->popViewControllerAnimated(true);
  EXPECT_EQ("manual manual-appeared manual-in", Shown());

  // A failed connection now gives the manual form's alert.
  delegate_->connectFailedWithCode(-1);
  ASSERT_NE(nullptr, uikit::Application::shared().topAlert());
  EXPECT_EQ("Manual.connectFailed.title",
            uikit::Application::shared().topAlert()->title());
  uikit::Application::shared().topAlert()->dismissWithClickedButtonIndex(0,
                                                                         false);

  // Without animation the did-calls come at once.
  connect_.presentBonjourControllerAnimated(false);
  EXPECT_EQ("list list-appeared list-in", Shown());
  EXPECT_TRUE(bonjour_.manualConnectButton()->tap());
  Advance(0.7);
  EXPECT_EQ("manual manual-appeared manual-in", Shown());
}

// The stored address and port, as the form shows them at start, are what
// Connect connects to, in network byte order; "Auto connect" goes back to
// the list.
TEST_F(ConnectTest, ManualFormConnectsToTheStoredAddress) {
  transport::test::ScriptedHost host({2, 0, 1, 17});
  ASSERT_NE(0, host.port());
  Settings::setString("127.0.0.1", kSettingManualIP);
  Settings::setString(std::to_string(host.port()), kSettingManualPort);
  connect_.presentManualControllerAnimated(false);
  ASSERT_TRUE(manual_.connectButton()->tap());
  ASSERT_TRUE(cf::RunUntil(loop_, [&] {
    host.Poll();
    return uikit::Application::shared().visibleViewController() == &camera_;
  }));
  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_TRUE(delegate_->transport()->getSocketAddress(&address, &port));
  EXPECT_EQ(htonl(INADDR_LOOPBACK), address);
  EXPECT_EQ(host.port(), port);

  delegate_->transport()->disconnect();
  cf::RunPendingPasses(loop_);
  ASSERT_EQ(&connect_, uikit::Application::shared().visibleViewController());
  DismissAlerts();
  ASSERT_TRUE(manual_.autoConnectButton()->tap());
  Advance(ConnectViewController::kFlipDuration);
  EXPECT_TRUE(connect_.isBonjourConnect());
  EXPECT_TRUE(bonjour_.appeared());
}

}  // namespace
}  // namespace phone
