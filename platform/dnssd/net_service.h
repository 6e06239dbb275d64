// A DNS-SD service as the platform knows it once resolved: its name, type
// and domain, its port, and the socket addresses it was found at, IPv4 and
// IPv6 in the order the resolver gave them. An unresolved service has no
// addresses.
#ifndef PLATFORM_DNSSD_NET_SERVICE_H_
#define PLATFORM_DNSSD_NET_SERVICE_H_

#include <string>
#include <vector>

#include "platform/cf/socket.h"

namespace dnssd {

struct NetService {
  std::string name;
  std::string type;
  std::string domain;
  int port = -1;  // -1 until resolved
  std::vector<cf::SocketAddress> addresses;
};

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_NET_SERVICE_H_
