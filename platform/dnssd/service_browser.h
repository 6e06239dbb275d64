// Finding DNS-SD services of one type on the local network and resolving
// the one a user picks to its port and addresses. A backend (Avahi, or the
// fake for tests) reports each service once per network interface and
// protocol it is seen on; ServiceBrowser merges those into one service per
// name, type and domain, and hands finds and removals out on the next loop
// pass, each with "more coming" set for all but the last of the pass.
// A resolve ends with the first of: the user's Stop, a failure, or its
// time-out, which is reported as a failure.
//
// Main run loop only; every report arrives on it.
#ifndef PLATFORM_DNSSD_SERVICE_BROWSER_H_
#define PLATFORM_DNSSD_SERVICE_BROWSER_H_

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cf/run_loop_timer.h"
#include "platform/dnssd/net_service.h"

namespace cf {
class RunLoop;
}  // namespace cf

namespace dnssd {

// Where a backend saw a service: interface index and protocol (AF_INET or
// AF_INET6).
struct Sighting {
  int interface = 0;
  int protocol = 0;
  bool operator==(const Sighting&) const = default;
};

class BrowsedService {
 public:
  // Each report may stop the service; none may destroy it.
  class Delegate {
   public:
    virtual void netServiceWillResolve(BrowsedService* /*service*/) {}
    // netService() has one more address.
    virtual void netServiceDidResolveAddress(BrowsedService* /*service*/) {}
    virtual void netServiceDidStop(BrowsedService* /*service*/) {}
    virtual void netServiceDidNotResolve(BrowsedService* /*service*/,
                                         const std::string& /*reason*/) {}

   protected:
    ~Delegate() = default;
  };

  virtual ~BrowsedService();
  BrowsedService(const BrowsedService&) = delete;
  BrowsedService& operator=(const BrowsedService&) = delete;

  // Not owned; null hears nothing.
  void SetDelegate(Delegate* delegate) { delegate_ = delegate; }
  // Forgets earlier addresses and looks the service up again: will-resolve
  // at once, each address on a later pass, a failure after `timeout`
  // seconds. Nothing while a resolve runs.
  void ResolveWithTimeout(double timeout);
  // Ends a running resolve; did-stop at once.
  void Stop();
  bool resolving() const { return resolving_; }

  // Name, type and domain; the port and the addresses once resolved.
  const NetService& netService() const { return service_; }

 protected:
  explicit BrowsedService(NetService identity);

  // The backend's lookup of every sighting; false when it cannot start.
  virtual bool StartResolving() = 0;
  virtual void StopResolving() = 0;
  // What the lookup found, from any callback on the loop.
  void AddressResolved(int port, const cf::SocketAddress& address);
  void ResolveFailed(const std::string& reason);

  const std::vector<Sighting>& sightings() const { return sightings_; }

 private:
  friend class ServiceBrowser;

  // Ends the resolve and tells the delegate it failed.
  void Fail(const std::string& reason);

  cf::RunLoop* const loop_;
  NetService service_;
  std::vector<Sighting> sightings_;
  Delegate* delegate_ = nullptr;
  bool resolving_ = false;
  std::unique_ptr<cf::RunLoopTimer> timeout_;
};

class ServiceBrowser {
 public:
  // Each report may stop the browser; none may destroy it.
  class Delegate {
   public:
    virtual void netServiceBrowserWillSearch(ServiceBrowser* /*browser*/) {}
    virtual void netServiceBrowserDidStopSearch(ServiceBrowser* /*browser*/) {}
    // No daemon, or one that failed or went away; the search has ended.
    virtual void netServiceBrowserDidNotSearch(ServiceBrowser* /*browser*/,
                                               const std::string& /*error*/) {}
    virtual void netServiceBrowserDidFindService(
        ServiceBrowser* /*browser*/,
        const std::shared_ptr<BrowsedService>& /*service*/,
        bool /*moreComing*/) {}
    // The same object that was found.
    virtual void netServiceBrowserDidRemoveService(
        ServiceBrowser* /*browser*/,
        const std::shared_ptr<BrowsedService>& /*service*/,
        bool /*moreComing*/) {}

   protected:
    ~Delegate() = default;
  };

  virtual ~ServiceBrowser();
  ServiceBrowser(const ServiceBrowser&) = delete;
  ServiceBrowser& operator=(const ServiceBrowser&) = delete;

  // Not owned; null hears nothing.
  void SetDelegate(Delegate* delegate) { delegate_ = delegate; }
  // Will-search at once, or did-not-search on a later pass when the
  // backend cannot browse. An empty domain is the default ones. Nothing
  // while a search runs.
  void SearchForServices(const std::string& type, const std::string& domain);
  // Ends a running search; did-stop-search at once.
  void Stop();
  bool searching() const { return searching_; }

 protected:
  ServiceBrowser();

  // The backend's search; false with `error` when it cannot start.
  virtual bool StartBrowsing(const std::string& type,
                             const std::string& domain,
                             std::string* error) = 0;
  virtual void StopBrowsing() = 0;
  // A new service as the backend resolves it.
  virtual std::shared_ptr<BrowsedService> MakeService(
      const NetService& identity) = 0;

  // What the backend saw, from any callback on the loop.
  void SightingAdded(const std::string& name,
                     const std::string& type,
                     const std::string& domain,
                     Sighting where);
  void SightingRemoved(const std::string& name,
                       const std::string& type,
                       const std::string& domain,
                       Sighting where);
  // The search cannot go on.
  void BrowseFailed(const std::string& error);

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  struct Change {
    bool found;
    std::shared_ptr<BrowsedService> service;
  };

  void Queue(Change change);
  void DeliverChanges();
  // Ends the search without a report.
  void Halt();

  cf::RunLoop* const loop_;
  Delegate* delegate_ = nullptr;
  bool searching_ = false;
  std::map<Key, std::shared_ptr<BrowsedService>> services_;
  std::vector<Change> changes_;
};

// Searches through the Avahi daemon.
std::unique_ptr<ServiceBrowser> MakeAvahiServiceBrowser();

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_SERVICE_BROWSER_H_
