/*
 * Turns browser, resolver and transport callbacks into a table of services and one status line.
 * Finds collect in services_; a tapped one is also held in service_ until its resolve fails, the
 * user taps it again or its connection ends. When a resolve stops with an address, that address
 * goes to the transport, whose own callbacks then report the connection. The callbacks record
 * progress in flags_, and updateStatus() derives the text, the label width and the spinner from
 * those flags, so a changed flag shows only after that call.
 */
#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"

#include <algorithm>
#include <utility>

#include "LumoraiPhone/Sources/NSNetService+HeadsetExtension.h"
#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "platform/cf/run_loop.h"
#include "platform/localized/localized.h"

namespace phone {
namespace {

// The status line is narrower while the spinner beside it turns.
constexpr float kStatusWidthBusy = 200;
constexpr float kStatusWidthIdle = 220;

// The transport is looked up anew at each use instead of being kept, so callers must handle the
// null that comes back when there is no application delegate.
BaseTransport* CurrentTransport() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app ? app->transport() : nullptr;
}

bool WiFiPresent() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app && app->isWiFiPresent();
}

const char* MoreComingText(bool moreComing) {
  return moreComing ? "More coming" : "No more coming";
}

}  // namespace

BonjourConnectViewController::BonjourConnectViewController(
    std::unique_ptr<dnssd::ServiceBrowser> serviceBrowser)
    : serviceBrowser_(std::move(serviceBrowser)) {
  setTitle("Desktops");
}

// Takes back each place where this was handed out, because viewWillDisappear() may not have run
// and the services are shared objects that can outlive the screen.
BonjourConnectViewController::~BonjourConnectViewController() {
  if (registered_ && CurrentTransport())
    CurrentTransport()->unregisterReceiver(this);
  // service_ may be absent from services_, since startServiceBrowser() empties the list without
  // touching it, so the loop below does not cover it.
  if (service_)
    service_->SetDelegate(nullptr);
  for (const auto& service : services_)
    service->SetDelegate(nullptr);
  // Detached before Stop(), so that the end of the search is not reported to an object being
  // destroyed.
  serviceBrowser_->SetDelegate(nullptr);
  serviceBrowser_->Stop();
  LumoraAppDelegate::removeReachabilityObserver(this);
}

std::unique_ptr<uikit::View> BonjourConnectViewController::loadView() {
  auto view = ViewController::loadView();
  tableView_ = view->addSubview(
      std::make_unique<uikit::TableView>(cg::Rect{0, 0, kScreenWidth, 200}));
  statusLabel_ = view->addSubview(
      std::make_unique<uikit::Label>(cg::Rect{12, 212, kStatusWidthIdle, 28}));
  // The spinner starts at 12 + 200 + 4 = 216, four points past the end of the busy label at 212.
  // The idle label reaches 232 and would run under it, which is why updateStatus() changes the
  // width.
  activityIndicator_ =
      view->addSubview(std::make_unique<uikit::ActivityIndicatorView>(
          cg::Rect{12 + kStatusWidthBusy + 4, 216, 20, 20}));
  manualConnectButton_ = view->addSubview(
      std::make_unique<uikit::Button>(cg::Rect{300, 210, 168, 32}));
  return view;
}

void BonjourConnectViewController::viewDidLoad() {
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  // The registration lasts until destruction, not just while the view shows, so connection events
  // keep the flags right behind another screen. registered_ makes the destructor undo only a
  // registration that took place.
  if (BaseTransport* transport = CurrentTransport()) {
    transport->registerReceiver(this);
    registered_ = true;
  }
  manualConnectButton_->setTitle(localized::Text("Manual connect"),
                                 uikit::kControlStateNormal);
  manualConnectButton_->setAction(
      [this](uikit::Button*) { switchToManualPressed(); });
}

void BonjourConnectViewController::viewDidAppear(bool) {
  showFirstRunTip();
  // The search starts whether or not there is Wi-Fi at this moment; a later reachability change
  // stops or restarts it.
  startServiceBrowser();
  startWaitTimer();
  LumoraAppDelegate::addReachabilityObserver(
      this, [this](const avcapture::Notification&) { reachabilityChanged(); });
}

void BonjourConnectViewController::viewWillDisappear(bool) {
  stopServiceBrowser();
  stopResolving();
  stopWaitTimer();
  // An attempt still under way is abandoned, but an established connection is kept, so leaving
  // this screen because it has connected does not cut the connection.
  BaseTransport* transport = CurrentTransport();
  if (transport && transport->state() == kTransportStateConnecting)
    transport->disconnect();
  LumoraAppDelegate::removeReachabilityObserver(this);
  updateStatus();
  tableView_->reloadData();
}

void BonjourConnectViewController::switchToManualPressed() {
  if (switchToManualAction_)
    switchToManualAction_();
}

void BonjourConnectViewController::startServiceBrowser() {
  // The flag is set by netServiceBrowserWillSearch(), not here, so this guard holds only once the
  // browser has reported that the search began.
  if (flags_.searching)
    return;
  PHONE_LOG(kLogInfo, "Start service browser");
  // Old finds are detached before they are dropped, because another holder of the shared pointer
  // could keep them alive and reporting.
  for (const auto& service : services_)
    service->SetDelegate(nullptr);
  services_.clear();
  serviceBrowser_->SetDelegate(this);
  serviceBrowser_->SearchForServices(kBonjourServiceType,
                                     kBonjourServiceDomain);
}

// Leaves the found rows in place; the next start clears them. The searching flag falls when the
// browser reports the stop.
void BonjourConnectViewController::stopServiceBrowser() {
  if (!flags_.searching)
    return;
  PHONE_LOG(kLogInfo, "Stop service browser");
  serviceBrowser_->Stop();
}

void BonjourConnectViewController::startResolving(
    const std::shared_ptr<dnssd::BrowsedService>& service) {
  // Ends an earlier resolve first, so a late address for the previous row cannot start a
  // connection. The argument must not be a reference to service_ itself, which this call resets
  // before the next line copies it.
  stopResolving();
  service_ = service;
  service_->SetDelegate(this);
  service_->ResolveWithTimeout(kResolveTimeout);
}

void BonjourConnectViewController::stopResolving() {
  if (service_) {
    // Detached first, because a stop that reaches netServiceDidStop() goes on to connect, and here
    // the resolve is being given up.
    service_->SetDelegate(nullptr);
    service_->Stop();
  }
  service_.reset();
  // Cleared by hand, since the detached service no longer reports its stop.
  flags_.resolving = false;
}

void BonjourConnectViewController::startWaitTimer() {
  // A restart replaces the running timer, so the 60 seconds count from the latest call.
  stopWaitTimer();
  flags_.waitTimeout = false;
  cf::RunLoop* loop = cf::RunLoop::Current();
  waitTimer_ = std::make_unique<cf::RunLoopTimer>(
      loop, loop->Now() + cf::Seconds(kWaitTimeout), cf::Duration{},
      [this] { waitTimerFires(); });
  // The common modes keep the timer firing while the user scrolls the table.
  waitTimer_->Add({cf::kCommonModes});
  updateStatus();
}

void BonjourConnectViewController::stopWaitTimer() {
  waitTimer_.reset();
}

// The search goes on after this. The alert comes at most once in the life of the screen object,
// because nothing resets desktopNotFoundAlert.
void BonjourConnectViewController::waitTimerFires() {
  flags_.waitTimeout = true;
  updateStatus();
  if (services_.empty() && !flags_.desktopNotFoundAlert) {
    alert(localized::Text("Desktop app has not been found"));
    flags_.desktopNotFoundAlert = true;
  }
}

void BonjourConnectViewController::reachabilityChanged() {
  const bool wifi = WiFiPresent();
  if (wifi) {
    // If the search kept running while there was no Wi-Fi, the guard inside leaves the rows found
    // so far; after a stop it begins again with an empty list.
    startServiceBrowser();
    startWaitTimer();
  } else {
    stopServiceBrowser();
    stopResolving();
    stopWaitTimer();
  }
  flags_.noWiFiNetwork = !wifi;
  tableView_->reloadData();
  updateStatus();
}

void BonjourConnectViewController::showFirstRunTip() {
  if (Settings::boolForKey(kSettingInfoShown))
    return;
  alert(localized::Text("Install server also"));
  Settings::setBool(true, kSettingInfoShown);
}

void BonjourConnectViewController::updateStatus() {
  // The label and spinner exist only once the view is loaded, while transport and browser
  // callbacks are not tied to that.
  if (!isViewLoaded())
    return;
  // Searching counts as busy only until a service is listed. With one row the search continues,
  // but the spinner stops and the text becomes "Tap to connect".
  const bool busy = (flags_.searching && services_.empty()) ||
                    flags_.resolving || flags_.connecting ||
                    flags_.authorization;
  cg::Rect frame = statusLabel_->frame();
  frame.width = busy ? kStatusWidthBusy : kStatusWidthIdle;
  statusLabel_->setFrame(frame);
  if (busy)
    activityIndicator_->startAnimating();
  else
    activityIndicator_->stopAnimating();
  flags_.noWiFiNetwork = !WiFiPresent();

  const char* status = "";
  // The first match wins, so the order matters. After a successful connection, connecting and
  // authorization are still set; testing them before connected would leave "Authorizing..." on the
  // screen. Missing Wi-Fi hides all the other states.
  if (flags_.noWiFiNetwork)
    status = "No WiFi network found";
  else if (flags_.connected)
    status = "Connected";
  else if (flags_.authorization)
    status = "Authorizing...";
  else if (flags_.resolving || flags_.connecting)
    status = "Connecting...";
  else if (flags_.searching && !services_.empty())
    status = "Tap to connect";
  else if (flags_.searching)
    status = "Searching for desktop app...";
  statusLabel_->setText(*status ? localized::Text(status) : std::string());
}

void BonjourConnectViewController::netServiceBrowserWillSearch(
    dnssd::ServiceBrowser*) {
  flags_.searching = true;
  updateStatus();
  if (tableView_)
    tableView_->reloadData();
}

void BonjourConnectViewController::netServiceBrowserDidStopSearch(
    dnssd::ServiceBrowser*) {
  flags_.searching = false;
  updateStatus();
}

void BonjourConnectViewController::netServiceBrowserDidNotSearch(
    dnssd::ServiceBrowser*,
    const std::string& error) {
  // There is no retry here. With the flag cleared, the next appearance of the screen or return of
  // Wi-Fi can start a new search.
  PHONE_LOG(kLogError, "Service browser failed.\n%s", error.c_str());
  flags_.searching = false;
  updateStatus();
}

void BonjourConnectViewController::netServiceBrowserDidFindService(
    dnssd::ServiceBrowser*,
    const std::shared_ptr<dnssd::BrowsedService>& service,
    bool moreComing) {
  PHONE_LOG(kLogInfo, "Found service '%s' (%s)",
            service->netService().name.c_str(), MoreComingText(moreComing));
  services_.push_back(service);
  // Finds arrive in batches and only the last one refreshes the screen: three finds flagged more,
  // more, last reload the table once. Until then services_ may hold more rows than the table
  // shows.
  if (moreComing)
    return;
  tableView_->reloadData();
  updateStatus();
  stopWaitTimer();
}

void BonjourConnectViewController::netServiceBrowserDidRemoveService(
    dnssd::ServiceBrowser*,
    const std::shared_ptr<dnssd::BrowsedService>& service,
    bool moreComing) {
  PHONE_LOG(kLogInfo, "Service '%s' go away (%s)",
            service->netService().name.c_str(), MoreComingText(moreComing));
  // Matched by object, not by name, so the browser has to pass the same shared object here that it
  // announced.
  const auto found = std::find(services_.begin(), services_.end(), service);
  if (found != services_.end()) {
    // The service being resolved goes with it, or its spinner and
    // "Connecting..." would stay.
    if (service == service_) {
      stopResolving();
      updateStatus();
    }
    service->SetDelegate(nullptr);
    service->Stop();
    services_.erase(found);
  }
  if (moreComing)
    return;
  tableView_->reloadData();
  updateStatus();
  if (services_.empty())
    startWaitTimer();
}

void BonjourConnectViewController::netServiceWillResolve(
    dnssd::BrowsedService* service) {
  PHONE_LOG(kLogInfo, "Resolve process started. Service: '%s'",
            service->netService().name.c_str());
  flags_.resolving = true;
  updateStatus();
}

// Does not connect by itself: stopping the resolve brings netServiceDidStop(), where the
// connection is made.
void BonjourConnectViewController::netServiceDidResolveAddress(
    dnssd::BrowsedService* service) {
  PHONE_LOG(kLogInfo, "Resolved an address. Service: '%s'",
            service->netService().name.c_str());
  // Only an IPv4 address will do; the resolve goes on until one comes.
  if (service_ && hasIP4Address(service_->netService()))
    service_->Stop();
}

void BonjourConnectViewController::netServiceDidStop(
    dnssd::BrowsedService* service) {
  PHONE_LOG(kLogInfo, "Finished resolving service '%s'",
            service->netService().name.c_str());
  flags_.resolving = false;
  // Disconnecting may end the resolving (and drop service_) at once.
  const dnssd::NetService resolved = service->netService();
  BaseTransport* transport = CurrentTransport();
  if (!transport)
    return;
  // An earlier connection or attempt is dropped before the new one starts.
  if (transport->state() != kTransportStateDisconnected)
    transport->disconnect();
  // A resolve that stopped without a usable address ends like one that timed out, with the same
  // alert.
  if (!hasIP4Address(resolved)) {
    netServiceDidNotResolve(service, "no IPv4 address");
    return;
  }
  transport->connectToService(resolved);
}

void BonjourConnectViewController::netServiceDidNotResolve(
    dnssd::BrowsedService* service,
    const std::string& reason) {
  PHONE_LOG(kLogInfo, "Failed resolving service '%s'. Info: '%s'",
            service->netService().name.c_str(), reason.c_str());
  // Drops service_, so the row loses its busy mark and the next tap resolves again. The stored
  // preferred name is kept.
  stopResolving();
  flags_.resolving = false;
  updateStatus();
  tableView_->reloadData();
  alert(localized::Text("Bonjour.resolveFailed.message"),
        localized::Text("Bonjour.resolveFailed.title"));
}

void BonjourConnectViewController::transportWillConnect(BaseTransport*) {
  flags_.connecting = true;
  if (tableView_)
    tableView_->reloadData();
  updateStatus();
}

void BonjourConnectViewController::authorizationWillBegin() {
  flags_.authorization = true;
  updateStatus();
}

void BonjourConnectViewController::transportDidConnect(BaseTransport*) {
  flags_.connected = true;
  if (tableView_)
    tableView_->reloadData();
  updateStatus();
}

void BonjourConnectViewController::transportDidDisconnect(BaseTransport*) {
  ConnectionEnded();
}

void BonjourConnectViewController::connectFailedWithCode(int) {
  ConnectionEnded();
}

void BonjourConnectViewController::connectionErrorWithCode(int) {
  ConnectionEnded();
}

// Clears all three connection flags together, since none of the connecting steps clears an earlier
// one. Dropping service_ also makes the next tap on that row connect instead of disconnect.
void BonjourConnectViewController::ConnectionEnded() {
  flags_.connecting = false;
  flags_.authorization = false;
  flags_.connected = false;
  stopResolving();
  if (tableView_)
    tableView_->reloadData();
  updateStatus();
}

int BonjourConnectViewController::numberOfRows(uikit::TableView*) {
  return static_cast<int>(services_.size());
}

uikit::TableViewCell BonjourConnectViewController::cellForRow(uikit::TableView*,
                                                              int row) {
  // The row is not checked here, so it must come from a numberOfRows() answer that still matches
  // services_.
  const auto& service = services_[static_cast<size_t>(row)];
  uikit::TableViewCell cell;
  cell.text = service->netService().name;
  // The mark stays after a successful connection, because service_ is kept until that connection
  // ends.
  cell.busy = service == service_;
  return cell;
}

void BonjourConnectViewController::tableViewDidSelectRow(
    uikit::TableView* table,
    int row) {
  table->deselectRow(row);
  // During a batch of removals the table can still show rows that services_ no longer has, so a
  // tap on one only refreshes the table.
  if (row < 0 || static_cast<size_t>(row) >= services_.size()) {
    table->reloadData();
    return;
  }
  // This copy of the pointer keeps the service, and the name referred to below, alive while
  // stopResolving() and disconnect() drop service_.
  const std::shared_ptr<dnssd::BrowsedService> service =
      services_[static_cast<size_t>(row)];
  const std::string& name = service->netService().name;
  // A tap on the service held in service_ means stop, whether it is still resolving or already
  // connected; a tap on another row switches to that one.
  if (service != service_) {
    PHONE_LOG(kLogInfo, "User wants connect to service '%s'", name.c_str());
    startResolving(service);
    Settings::setString(name, kSettingPreferredServiceName);
  } else {
    PHONE_LOG(kLogInfo, "User wants disconnect from service '%s'",
              name.c_str());
    stopResolving();
    BaseTransport* transport = CurrentTransport();
    if (transport && transport->state() != kTransportStateDisconnected)
      transport->disconnect();
    Settings::setString("", kSettingPreferredServiceName);
    updateStatus();
  }
  table->reloadData();
}

}  // namespace phone
