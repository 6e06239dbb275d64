// The IPv4 address of a resolved host service, which is what the phone
// connects to: the service list stops resolving once one is known and the
// transport connects to it. Each reads the service's address list as it is
// at the call.
#ifndef LUMORAIPHONE_SOURCES_NSNETSERVICE_HEADSETEXTENSION_H_
#define LUMORAIPHONE_SOURCES_NSNETSERVICE_HEADSETEXTENSION_H_

#include <cstdint>
#include <iostream>
#include <string>

#include "platform/cf/socket.h"
#include "platform/dnssd/net_service.h"

namespace phone {

// The first IPv4 entry whose port is not 0; null when there is none.
const cf::SocketAddress* ip4Address(const dnssd::NetService& service);
bool hasIP4Address(const dnssd::NetService& service);
// Dotted text of ip4Address; empty without one.
std::string ip4AddressAsString(const dnssd::NetService& service);
// Whether ip4Address is `address` (network byte order) on `port` (host
// order).
bool isOnHost(const dnssd::NetService& service,
              uint32_t address,
              uint16_t port);
// One line per entry: "IP4: a.b.c.d:port", "IP6: text:port" or
// "Unknown family n".
void printAllAddresses(const dnssd::NetService& service,
                       std::ostream& console = std::cerr);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_NSNETSERVICE_HEADSETEXTENSION_H_
