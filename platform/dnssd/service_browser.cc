/*
 * Merges a backend's sightings into services and runs the resolve of each, keeping the delegate's
 * calls out of the backend's callbacks. Sightings change the service map at once and queue a find
 * or a removal, which the next pass delivers as a batch. Addresses and failures are likewise put
 * off to a later pass under the object's own pointer, so that stopping or destroying the object
 * can cancel them. In both classes the state is cleared before the delegate hears of an end, so it
 * can start again from that report.
 */
#include "platform/dnssd/service_browser.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cf/run_loop.h"

namespace dnssd {

namespace {

// Compares only the bytes in use; whatever lies in the storage beyond the length does not matter.
bool SameAddress(const cf::SocketAddress& a, const cf::SocketAddress& b) {
  return a.length == b.length &&
         std::memcmp(&a.storage, &b.storage, a.length) == 0;
}

}  // namespace

BrowsedService::BrowsedService(NetService identity)
    : loop_(cf::RunLoop::Current()), service_(std::move(identity)) {}

BrowsedService::~BrowsedService() {
  loop_->CancelPerforms(this);
}

void BrowsedService::ResolveWithTimeout(double timeout) {
  if (resolving_)
    return;
  resolving_ = true;
  service_.port = -1;
  service_.addresses.clear();
  // The timer runs until Stop() or Fail(). Finding an address does not end the resolve, so one
  // that is never stopped still ends as timed out.
  timeout_ = std::make_unique<cf::RunLoopTimer>(
      loop_, loop_->Now() + cf::Seconds(timeout), cf::Duration{},
      [this] { Fail("timed out"); });
  timeout_->Add({cf::kCommonModes});
  if (delegate_)
    delegate_->netServiceWillResolve(this);
  // The delegate may have called Stop() in the report just made, and then the lookup must not
  // start.
  if (resolving_ && !StartResolving())
    ResolveFailed("cannot resolve");
}

void BrowsedService::Stop() {
  if (!resolving_)
    return;
  // Addresses and failures waiting for their pass are dropped, so did-stop is the last the
  // delegate hears of this resolve.
  loop_->CancelPerforms(this);
  timeout_.reset();
  resolving_ = false;
  StopResolving();
  if (delegate_)
    delegate_->netServiceDidStop(this);
}

void BrowsedService::AddressResolved(int port,
                                     const cf::SocketAddress& address) {
  if (!resolving_)
    return;
  // A service seen on several interfaces can yield the same address more than once; only the first
  // is kept and reported.
  for (const cf::SocketAddress& known : service_.addresses) {
    if (SameAddress(known, address))
      return;
  }
  service_.port = port;
  // Stored now but reported later: two addresses found in one pass are both in the list by the
  // first of their two reports.
  service_.addresses.push_back(address);
  // Backends report from inside their own callbacks, where the delegate
  // must not stop them.
  loop_->PerformAfterDelay(this, cf::Duration{}, {cf::kCommonModes}, [this] {
    if (resolving_ && delegate_)
      delegate_->netServiceDidResolveAddress(this);
  });
}

void BrowsedService::ResolveFailed(const std::string& reason) {
  if (!resolving_)
    return;
  loop_->PerformAfterDelay(this, cf::Duration{}, {cf::kCommonModes},
                           [this, reason] {
                             if (resolving_)
                               Fail(reason);
                           });
}

void BrowsedService::Fail(const std::string& reason) {
  loop_->CancelPerforms(this);
  timeout_.reset();
  resolving_ = false;
  // This also runs when StartResolving() returned false, so a backend must accept a stop for a
  // lookup that never started.
  StopResolving();
  if (delegate_)
    delegate_->netServiceDidNotResolve(this, reason);
}

ServiceBrowser::ServiceBrowser() : loop_(cf::RunLoop::Current()) {}

ServiceBrowser::~ServiceBrowser() {
  loop_->CancelPerforms(this);
}

void ServiceBrowser::SearchForServices(const std::string& type,
                                       const std::string& domain) {
  if (searching_)
    return;
  std::string error;
  if (!StartBrowsing(type, domain, &error)) {
    loop_->PerformAfterDelay(
        this, cf::Duration{}, {cf::kCommonModes}, [this, error] {
          if (delegate_)
            delegate_->netServiceBrowserDidNotSearch(this, error);
        });
    return;
  }
  // Set only once the backend has started, so a sighting reported from inside StartBrowsing() is
  // ignored.
  searching_ = true;
  if (delegate_)
    delegate_->netServiceBrowserWillSearch(this);
}

void ServiceBrowser::Stop() {
  if (!searching_)
    return;
  Halt();
  if (delegate_)
    delegate_->netServiceBrowserDidStopSearch(this);
}

// Forgets all services without queueing removals. Clearing the pending changes together with their
// scheduled delivery keeps Queue() right, since it schedules a pass only when the list is empty.
void ServiceBrowser::Halt() {
  loop_->CancelPerforms(this);
  searching_ = false;
  services_.clear();
  changes_.clear();
  StopBrowsing();
}

void ServiceBrowser::SightingAdded(const std::string& name,
                                   const std::string& type,
                                   const std::string& domain,
                                   Sighting where) {
  if (!searching_)
    return;
  // The lookup creates an empty entry for a new key, which the next lines fill. A service seen on
  // interfaces 1 and 2 is thus made and queued once, with two sightings.
  std::shared_ptr<BrowsedService>& service = services_[Key(name, type, domain)];
  if (!service) {
    service = MakeService({name, type, domain, -1, {}});
    Queue({true, service});
  }
  std::vector<Sighting>& sightings = service->sightings_;
  if (std::find(sightings.begin(), sightings.end(), where) == sightings.end())
    sightings.push_back(where);
}

void ServiceBrowser::SightingRemoved(const std::string& name,
                                     const std::string& type,
                                     const std::string& domain,
                                     Sighting where) {
  // Needs no check for a running search, as the map is empty without one.
  const auto found = services_.find(Key(name, type, domain));
  if (found == services_.end())
    return;
  std::vector<Sighting>& sightings = found->second->sightings_;
  sightings.erase(std::remove(sightings.begin(), sightings.end(), where),
                  sightings.end());
  // Still seen elsewhere. With sightings on interfaces 1 and 2, losing 1 changes nothing for the
  // delegate; losing 2 as well queues the removal.
  if (!sightings.empty())
    return;
  // The queued change shares ownership, so the service outlives its map entry until the removal is
  // delivered.
  Queue({false, found->second});
  services_.erase(found);
}

void ServiceBrowser::BrowseFailed(const std::string& error) {
  if (!searching_)
    return;
  // The backend may not end its search inside its own callback.
  loop_->PerformAfterDelay(
      this, cf::Duration{}, {cf::kCommonModes}, [this, error] {
        Halt();
        if (delegate_)
          delegate_->netServiceBrowserDidNotSearch(this, error);
      });
}

void ServiceBrowser::Queue(Change change) {
  // What the backend reports within one pass goes out together on the
  // next, so that only its last carries "no more coming".
  if (changes_.empty()) {
    loop_->PerformAfterDelay(this, cf::Duration{}, {cf::kCommonModes},
                             [this] { DeliverChanges(); });
  }
  changes_.push_back(std::move(change));
}

void ServiceBrowser::DeliverChanges() {
  // Taken out first, so that a change queued while the delegate is being called starts a new batch
  // with its own pass.
  std::vector<Change> changes = std::move(changes_);
  changes_.clear();
  for (size_t i = 0; i < changes.size(); ++i) {
    // A delegate that stopped the search hears no more of it.
    if (!searching_ || !delegate_)
      return;
    // For three changes this is true, true, false.
    const bool more_coming = i + 1 < changes.size();
    if (changes[i].found) {
      delegate_->netServiceBrowserDidFindService(this, changes[i].service,
                                                 more_coming);
    } else {
      delegate_->netServiceBrowserDidRemoveService(this, changes[i].service,
                                                   more_coming);
    }
  }
}

}  // namespace dnssd
