#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/screen_test.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "platform/avcapture/notification_center.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/dnssd/fake_browser.h"
#include "platform/reachability/reachability.h"
#include "platform/uikit/application.h"
#include "tests/peer/scripted_host.h"

namespace phone {
namespace {

using Log = std::vector<std::string>;

// Counts the table's reloads: each asks for the number of rows once.
class CountingScreen : public BonjourConnectViewController {
 public:
  explicit CountingScreen(std::unique_ptr<dnssd::ServiceBrowser> browser)
      : BonjourConnectViewController(std::move(browser)) {}
  int numberOfRows(uikit::TableView* table) override {
    ++reloads;
    return BonjourConnectViewController::numberOfRows(table);
  }
  int reloads = 0;
};

class BonjourConnectTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto browser = std::make_unique<dnssd::FakeServiceBrowser>();
    browser_ = browser.get();
    screen_ = std::make_unique<CountingScreen>(std::move(browser));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    screen_.reset();
  }

  void Launch(bool tip = false) {
    ScreenTest::Launch(
        screen_.get(), [] { return false; }, tip);
  }
  void Pass() { cf::RunPendingPasses(loop_); }
  static std::vector<std::string> AlertMessages() {
    std::vector<std::string> messages;
    for (const auto& alert : uikit::Application::shared().alerts())
      messages.push_back(alert->message());
    return messages;
  }
  std::string Status() const { return screen_->statusLabel()->text(); }
  bool Spinning() const { return screen_->activityIndicator()->isAnimating(); }
  // The rows as the table shows them, "*" after a busy one.
  Log Rows() const {
    Log rows;
    for (const uikit::TableViewCell& cell : screen_->tableView()->cells())
      rows.push_back(cell.text + (cell.busy ? "*" : ""));
    return rows;
  }
  // What the browser was asked since the last call.
  Log Asked() {
    Log asked(browser_->log().begin() + static_cast<long>(asked_),
              browser_->log().end());
    asked_ = browser_->log().size();
    return asked;
  }
  BaseTransport* transport() const { return delegate_->transport(); }

  dnssd::FakeServiceBrowser* browser_ = nullptr;
  std::unique_ptr<CountingScreen> screen_;
  size_t asked_ = 0;
};

// The whole road over 127.0.0.1: a batch of finds reloads the table once,
// a tap resolves, the IPv6 address listed first is passed over, and the
// connection to the IPv4 one goes through its status texts in order.
TEST_F(BonjourConnectTest, TapResolvesAndConnectsToTheIPv4Address) {
  Log statuses;
  uikit::SetChangeListener([&] {
    if (screen_->isViewLoaded() && !Status().empty() &&
        (statuses.empty() || statuses.back() != Status()))
      statuses.push_back(Status());
  });
  Launch();
  EXPECT_EQ((Log{"search _kestova_lumora._tcp "}), Asked());
  EXPECT_TRUE(Spinning());
  EXPECT_EQ(200, screen_->statusLabel()->frame().width);

  const int reloads = screen_->reloads;
  browser_->Appear("Office");
  browser_->Appear("Office", 2);
  browser_->Appear("Attic");
  browser_->Appear("Cellar");
  Pass();
  EXPECT_EQ(reloads + 1, screen_->reloads);
  EXPECT_EQ((Log{"Office", "Attic", "Cellar"}), Rows());
  EXPECT_FALSE(Spinning());
  EXPECT_EQ(220, screen_->statusLabel()->frame().width);

  transport::test::ScriptedHost host({2, 0, 1, 17});
  ASSERT_NE(0, host.port());
  ASSERT_TRUE(screen_->tableView()->selectRow(0));
  EXPECT_EQ((Log{"resolve Office"}), Asked());
  EXPECT_EQ((Log{"Office*", "Attic", "Cellar"}), Rows());
  EXPECT_EQ("Office",
            Settings::stringForKey(kSettingPreferredServiceName)->string());
  EXPECT_TRUE(Spinning());

  browser_->Resolve("Office", host.port(),
                    cf::LoopbackAddress(AF_INET6, host.port()));
  Pass();
  EXPECT_EQ(kTransportStateDisconnected, transport()->state());
  browser_->Resolve("Office", host.port(),
                    cf::LoopbackAddress(AF_INET, host.port()));
  Pass();
  EXPECT_EQ((Log{"stop resolving Office"}), Asked());
  EXPECT_EQ(kTransportStateConnecting, transport()->state());
  ASSERT_TRUE(cf::RunUntil(loop_, [&] {
    host.Poll();
    return uikit::Application::shared().visibleViewController() == &camera_;
  }));
  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_TRUE(transport()->getSocketAddress(&address, &port));
  EXPECT_EQ(htonl(INADDR_LOOPBACK), address);
  EXPECT_EQ(host.port(), port);
  // The connected screen goes away without disconnecting, and stops
  // searching.
  EXPECT_EQ(kTransportStateConnected, transport()->state());
  EXPECT_EQ((Log{"stop search"}), Asked());
  uikit::SetChangeListener(nullptr);
  EXPECT_EQ((Log{"Searching for desktop app...", "Tap to connect",
                 "Connecting...", "Authorizing...", "Connected"}),
            statuses);
}

// Taps on rows, a resolve time-out, and the service being resolved going
// away, which stops the resolving (its spinner and "Connecting..." go).
TEST_F(BonjourConnectTest, TapsTimeOutsAndRemovals) {
  Launch();
  browser_->Appear("Office");
  browser_->Appear("Attic");
  Pass();
  Asked();

  const struct {
    const char* what;
    int row;  // tapped, 0 from the top; -1 none
    double wait;
    Log asked;
    Log rows;
    const char* preferred;
  } kSteps[] = {
      {"tap", 0, 0, {"resolve Office"}, {"Office*", "Attic"}, "Office"},
      {"another row switches",
       1,
       0,
       {"stop resolving Office", "resolve Attic"},
       {"Office", "Attic*"},
       "Attic"},
      {"the resolving row stops",
       1,
       0,
       {"stop resolving Attic"},
       {"Office", "Attic"},
       ""},
      {"a row gone", 5, 0, {}, {"Office", "Attic"}, ""},
      {"tap", 0, 0, {"resolve Office"}, {"Office*", "Attic"}, "Office"},
      {"time-out",
       -1,
       5.1,
       {"stop resolving Office"},
       {"Office", "Attic"},
       "Office"},
  };
  for (const auto& step : kSteps) {
    if (step.row >= 0)
      screen_->tableViewDidSelectRow(screen_->tableView(), step.row);
    Advance(step.wait);
    EXPECT_EQ(step.asked, Asked()) << step.what;
    EXPECT_EQ(step.rows, Rows()) << step.what;
    EXPECT_EQ(step.preferred,
              Settings::stringForKey(kSettingPreferredServiceName)->string())
        << step.what;
  }
  EXPECT_EQ(Log{"Bonjour.resolveFailed.message"}, AlertMessages());
  EXPECT_EQ("Tap to connect", Status());
  DismissAlerts();

  screen_->tableViewDidSelectRow(screen_->tableView(), 0);
  EXPECT_EQ("Connecting...", Status());
  browser_->Vanish("Office");
  Pass();
  EXPECT_EQ((Log{"resolve Office", "stop resolving Office"}), Asked());
  EXPECT_EQ(Log{"Attic"}, Rows());
  EXPECT_EQ("Tap to connect", Status());
  EXPECT_FALSE(Spinning());
  // A late address of the removed service connects nothing.
  browser_->Resolve("Office", 5000, cf::LoopbackAddress(AF_INET, 5000));
  Advance(10);
  EXPECT_EQ(kTransportStateDisconnected, transport()->state());
  EXPECT_TRUE(AlertMessages().empty());
}

// Sixty seconds of searching without a find say so once per screen, even
// when the list later empties again; the first run's tip comes once.
TEST_F(BonjourConnectTest, NotFoundAlertAndTipOnce) {
  Launch(true);
  EXPECT_EQ(Log{"Install server also"}, AlertMessages());
  EXPECT_TRUE(Settings::boolForKey(kSettingInfoShown));
  DismissAlerts();

  Advance(59.9);
  EXPECT_TRUE(AlertMessages().empty());
  Advance(0.2);
  EXPECT_EQ(Log{"Desktop app has not been found"}, AlertMessages());
  EXPECT_EQ("Searching for desktop app...", Status());
  DismissAlerts();

  browser_->Appear("Office");
  Pass();
  browser_->Vanish("Office");
  Pass();
  EXPECT_TRUE(Rows().empty());
  Advance(61);
  EXPECT_TRUE(AlertMessages().empty());
}

// Without Wi-Fi the status says so whatever else is going on; losing Wi-Fi
// stops the search and getting it back starts it again.
TEST_F(BonjourConnectTest, FollowsWiFi) {
  reachability::SetStatusOverride(reachability::kNotReachable);
  Launch();
  EXPECT_EQ((Log{"search _kestova_lumora._tcp "}), Asked());
  EXPECT_EQ("No WiFi network found", Status());
  browser_->Appear("Office");
  Pass();
  EXPECT_EQ("No WiFi network found", Status());

  auto network_changes = [&](reachability::NetworkStatus status) {
    reachability::SetStatusOverride(status);
    avcapture::NotificationCenter::Default()->Post(
        {kReachabilityChangedNotification, delegate_->reachability(), {}});
    Pass();
  };
  network_changes(reachability::kReachableViaWiFi);
  EXPECT_EQ("Tap to connect", Status());
  network_changes(reachability::kNotReachable);
  EXPECT_EQ((Log{"stop search"}), Asked());
  EXPECT_EQ("No WiFi network found", Status());
  EXPECT_FALSE(Spinning());
  network_changes(reachability::kReachableViaWiFi);
  EXPECT_EQ((Log{"search _kestova_lumora._tcp "}), Asked());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ("Searching for desktop app...", Status());

  // A daemon that fails ends the search; the status falls back to empty.
  browser_->Fail("Daemon connection failed");
  Pass();
  EXPECT_EQ("", Status());
  EXPECT_FALSE(Spinning());
}

}  // namespace
}  // namespace phone
