/*
 * Stands in for a real backend: it logs the calls that ServiceBrowser and BrowsedService make on
 * it, and turns the test's calls into the sightings and results a backend would report. The
 * merging, queueing and deferring of the base classes stay in play, so the test must run the loop
 * before most reports reach a delegate. Sightings count only while a search runs.
 */
#include "platform/dnssd/fake_browser.h"

namespace dnssd {

namespace {

constexpr char kDomain[] = "local";

}  // namespace

// Keeps a bare pointer to the browser for its log, so the browser must be there whenever a resolve
// starts or stops. The using lines make the protected result methods callable from
// FakeServiceBrowser.
class FakeServiceBrowser::Fake : public BrowsedService {
 public:
  Fake(FakeServiceBrowser* owner, NetService identity)
      : BrowsedService(std::move(identity)), owner_(owner) {}

  using BrowsedService::AddressResolved;
  using BrowsedService::ResolveFailed;

 private:
  bool StartResolving() override {
    owner_->log_.push_back("resolve " + netService().name);
    return true;
  }
  void StopResolving() override {
    owner_->log_.push_back("stop resolving " + netService().name);
  }

  FakeServiceBrowser* const owner_;
};

FakeServiceBrowser::~FakeServiceBrowser() = default;

bool FakeServiceBrowser::StartBrowsing(const std::string& type,
                                       const std::string& domain,
                                       std::string* error) {
  log_.push_back("search " + type + " " + domain);
  // Kept for Appear() and Vanish(), whose sightings must carry the searched type.
  type_ = type;
  if (!daemon_present_)
    *error = "Daemon not running";
  return daemon_present_;
}

void FakeServiceBrowser::StopBrowsing() {
  log_.push_back("stop search");
}

std::shared_ptr<BrowsedService> FakeServiceBrowser::MakeService(
    const NetService& identity) {
  auto service = std::make_shared<Fake>(this, identity);
  // Held weakly, so that the fake does not keep a removed service alive.
  made_.push_back(service);
  return service;
}

void FakeServiceBrowser::Appear(const std::string& name,
                                int interface,
                                int family) {
  SightingAdded(name, type_, kDomain, {interface, family});
}

void FakeServiceBrowser::Vanish(const std::string& name,
                                int interface,
                                int family) {
  // Interface and family must match those given to Appear(), or the sighting stays and the service
  // is not removed.
  SightingRemoved(name, type_, kDomain, {interface, family});
}

void FakeServiceBrowser::Fail(const std::string& error) {
  BrowseFailed(error);
}

FakeServiceBrowser::Fake* FakeServiceBrowser::Find(
    const std::string& name) const {
  // Newest first: if a service vanished and appeared again while someone still holds the old
  // object, the new one is found. Objects already destroyed are skipped.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::shared_ptr<Fake> service = it->lock();
    if (service && service->netService().name == name)
      return service.get();
  }
  return nullptr;
}

void FakeServiceBrowser::Resolve(const std::string& name,
                                 int port,
                                 const cf::SocketAddress& address) {
  if (Fake* service = Find(name))
    service->AddressResolved(port, address);
}

void FakeServiceBrowser::NotResolve(const std::string& name,
                                    const std::string& reason) {
  if (Fake* service = Find(name))
    service->ResolveFailed(reason);
}

}  // namespace dnssd
