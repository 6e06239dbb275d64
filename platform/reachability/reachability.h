// The phone's network availability monitor. "Reachable over Wi-Fi" stands
// for a local network here: a non-loopback interface that is up and has an
// IPv4 address. The status is read from getifaddrs; while notifications are
// on, a route netlink socket on the run loop reports changes of links and
// IPv4 addresses, and the callback runs when the status read afterwards
// differs from the one before. Main thread only.
#ifndef PLATFORM_REACHABILITY_REACHABILITY_H_
#define PLATFORM_REACHABILITY_REACHABILITY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cf {
class FdWatch;
}  // namespace cf

namespace reachability {

enum NetworkStatus {
  kNotReachable = 0,
  kReachableViaWiFi = 1,
  kReachableViaWWAN = 2,
};

// One entry of the interface list, reduced to what the status needs.
struct InterfaceAddress {
  std::string name;
  unsigned flags;  // IFF_*
  int family;      // AF_*, 0 without an address
};

NetworkStatus StatusOf(const std::vector<InterfaceAddress>& interfaces);

// For tests: the status every monitor reads in place of the interfaces'
// one; none restores the interfaces. Notifications are not sent for it.
void SetStatusOverride(std::optional<NetworkStatus> status);

class Reachability {
 public:
  Reachability();
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  NetworkStatus currentReachabilityStatus() const;

  // False when the kernel's notifications cannot be had; the status can
  // still be read.
  bool startNotifier(std::function<void()> changed);
  void stopNotifier();

 private:
  void OnNetlink();

  int socket_ = -1;
  std::unique_ptr<cf::FdWatch> watch_;
  std::function<void()> changed_;
  NetworkStatus last_ = kNotReachable;
};

}  // namespace reachability

#endif  // PLATFORM_REACHABILITY_REACHABILITY_H_
