/*
 * Derives a network status from the interface list and tells a callback when it changes. StatusOf
 * holds the rule, and currentReachabilityStatus feeds it unless an override is set. startNotifier
 * stores a first status in last_ and watches a netlink socket on the calling thread's run loop;
 * OnNetlink compares each new reading with last_.
 */
#include "platform/reachability/reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"

namespace reachability {

NetworkStatus StatusOf(const std::vector<InterfaceAddress>& interfaces) {
  for (const InterfaceAddress& entry : interfaces) {
    // One matching entry is enough. A link with only an IPv6 or packet address has no AF_INET
    // entry and does not count.
    if (entry.family == AF_INET && (entry.flags & IFF_UP) &&
        (entry.flags & IFF_RUNNING) && !(entry.flags & IFF_LOOPBACK))
      return kReachableViaWiFi;
  }
  return kNotReachable;
}

namespace {

std::optional<NetworkStatus> g_status_override;

}  // namespace

void SetStatusOverride(std::optional<NetworkStatus> status) {
  g_status_override = status;
}

Reachability::Reachability() = default;

Reachability::~Reachability() {
  stopNotifier();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  if (g_status_override)
    return *g_status_override;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return kNotReachable;
  std::vector<InterfaceAddress> interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs can give an entry a null address; family 0 then keeps it from matching AF_INET.
    interfaces.push_back({entry->ifa_name ? entry->ifa_name : "",
                          entry->ifa_flags,
                          entry->ifa_addr ? entry->ifa_addr->sa_family : 0});
  }
  freeifaddrs(list);
  return StatusOf(interfaces);
}

bool Reachability::startNotifier(std::function<void()> changed) {
  stopNotifier();
  socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   NETLINK_ROUTE);
  if (socket_ < 0)
    return false;
  sockaddr_nl address = {};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address))) {
    close(socket_);
    socket_ = -1;
    return false;
  }
  changed_ = std::move(changed);
  // Read after bind, so a later change leaves a message queued; a change between an earlier read
  // and bind would go unnoticed.
  last_ = currentReachabilityStatus();
  watch_ = std::make_unique<cf::FdWatch>(cf::RunLoop::Current(), socket_,
                                         [this](uint32_t) { OnNetlink(); });
  watch_->SetEvents(cf::FdWatch::kReadable);
  watch_->Add({cf::kCommonModes});
  return true;
}

void Reachability::stopNotifier() {
  // The watch goes first, so that it never refers to a closed or reused descriptor.
  watch_.reset();
  if (socket_ >= 0)
    close(socket_);
  socket_ = -1;
  changed_ = nullptr;
}

void Reachability::OnNetlink() {
  // The messages only say that something changed; the list says what.
  char buffer[8192];
  // The socket is non-blocking, so recv fails once the queue is empty; several queued messages
  // cost one status read.
  while (recv(socket_, buffer, sizeof(buffer), 0) > 0) {
  }
  const NetworkStatus now = currentReachabilityStatus();
  if (now == last_)
    return;
  last_ = now;
  if (changed_) {
    // The callback may call stopNotifier, which clears changed_; the copy keeps the running
    // function alive.
    const std::function<void()> changed = changed_;
    changed();
  }
}

}  // namespace reachability
