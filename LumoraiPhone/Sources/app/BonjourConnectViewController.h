// The service list: while it is shown it browses DNS-SD for the desktop
// application's service (not while there is no Wi-Fi), lists what it finds,
// resolves the service the user taps and connects the transport to its
// IPv4 address; tapping the service in use disconnects. A status line with
// a spinner follows the search and the connection, a 60 s timer says once
// that no desktop was found, and the first run shows a tip.
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_BONJOURCONNECTVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_BONJOURCONNECTVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/transport/TransportDelegate.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/dnssd/service_browser.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

inline constexpr char kBonjourServiceType[] = "_kestova_lumora._tcp";
// The default domains.
inline constexpr char kBonjourServiceDomain[] = "";
inline constexpr char kCellReuseIdentifier[] = "BonjourServiceCell";

class BonjourConnectViewController : public uikit::ViewController,
                                     public dnssd::ServiceBrowser::Delegate,
                                     public dnssd::BrowsedService::Delegate,
                                     public TransportDelegate,
                                     public uikit::TableViewDataSource,
                                     public uikit::TableViewDelegate {
 public:
  // How long a tapped service may take to resolve, and how long the
  // search runs before the user hears that nothing was found.
  static constexpr double kResolveTimeout = 5.0;
  static constexpr double kWaitTimeout = 60.0;

  explicit BonjourConnectViewController(
      std::unique_ptr<dnssd::ServiceBrowser> serviceBrowser);
  ~BonjourConnectViewController() override;

  uikit::TableView* tableView() const { return tableView_; }
  uikit::Label* statusLabel() const { return statusLabel_; }
  uikit::ActivityIndicatorView* activityIndicator() const {
    return activityIndicator_;
  }
  uikit::Button* manualConnectButton() const { return manualConnectButton_; }

  void setSwitchToManualAction(std::function<void()> action) {
    switchToManualAction_ = std::move(action);
  }
  void switchToManualPressed();

  void startServiceBrowser();
  void stopServiceBrowser();
  void startResolving(const std::shared_ptr<dnssd::BrowsedService>& service);
  void stopResolving();
  void startWaitTimer();
  void stopWaitTimer();
  void waitTimerFires();
  void reachabilityChanged();
  void showFirstRunTip();
  void updateStatus();

  // dnssd::ServiceBrowser::Delegate.
  void netServiceBrowserWillSearch(dnssd::ServiceBrowser* browser) override;
  void netServiceBrowserDidStopSearch(dnssd::ServiceBrowser* browser) override;
  void netServiceBrowserDidNotSearch(dnssd::ServiceBrowser* browser,
                                     const std::string& error) override;
  void netServiceBrowserDidFindService(
      dnssd::ServiceBrowser* browser,
      const std::shared_ptr<dnssd::BrowsedService>& service,
      bool moreComing) override;
  void netServiceBrowserDidRemoveService(
      dnssd::ServiceBrowser* browser,
      const std::shared_ptr<dnssd::BrowsedService>& service,
      bool moreComing) override;

  // dnssd::BrowsedService::Delegate.
  void netServiceWillResolve(dnssd::BrowsedService* service) override;
  void netServiceDidResolveAddress(dnssd::BrowsedService* service) override;
  void netServiceDidStop(dnssd::BrowsedService* service) override;
  void netServiceDidNotResolve(dnssd::BrowsedService* service,
                               const std::string& reason) override;

  // TransportDelegate.
  void transportWillConnect(BaseTransport* transport) override;
  void authorizationWillBegin() override;
  void transportDidConnect(BaseTransport* transport) override;
  void transportDidDisconnect(BaseTransport* transport) override;
  void connectFailedWithCode(int code) override;
  void connectionErrorWithCode(int code) override;

  // uikit::TableViewDataSource and uikit::TableViewDelegate.
  int numberOfRows(uikit::TableView* table) override;
  uikit::TableViewCell cellForRow(uikit::TableView* table, int row) override;
  void tableViewDidSelectRow(uikit::TableView* table, int row) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  struct StatusFlags {
    bool searching : 1 = false;
    bool resolving : 1 = false;
    bool connecting : 1 = false;
    bool authorization : 1 = false;
    bool connected : 1 = false;
    bool noWiFiNetwork : 1 = false;
    bool waitTimeout : 1 = false;
    bool desktopNotFoundAlert : 1 = false;
  };

  // Every connection event that ends or fails a connection.
  void ConnectionEnded();

  uikit::TableView* tableView_ = nullptr;
  uikit::Label* statusLabel_ = nullptr;
  uikit::ActivityIndicatorView* activityIndicator_ = nullptr;
  uikit::Button* manualConnectButton_ = nullptr;
  std::function<void()> switchToManualAction_;
  StatusFlags flags_;
  const std::unique_ptr<dnssd::ServiceBrowser> serviceBrowser_;
  std::vector<std::shared_ptr<dnssd::BrowsedService>> services_;
  std::shared_ptr<dnssd::BrowsedService> service_;
  std::unique_ptr<cf::RunLoopTimer> waitTimer_;
  bool registered_ = false;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_BONJOURCONNECTVIEWCONTROLLER_H_
