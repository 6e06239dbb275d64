/*
 * Picks the usable IPv4 address out of a resolved service's address list and answers questions
 * about it. One search, for the first IPv4 entry with a non-zero port, underlies the presence
 * test, the text form and the host comparison, so these agree on which entry counts. The printing
 * function instead walks the whole list.
 */
#include "LumoraiPhone/Sources/NSNetService+HeadsetExtension.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace phone {

namespace {

const sockaddr_in* AsIPv4(const cf::SocketAddress& address) {
  // The length is checked as well as the family, so a truncated entry is never read as a full
  // sockaddr_in.
  if (address.family() != AF_INET || address.length < sizeof(sockaddr_in))
    return nullptr;
  return reinterpret_cast<const sockaddr_in*>(&address.storage);
}

std::string Text(int family, const void* address) {
  // INET6_ADDRSTRLEN is also large enough for IPv4 text, so one buffer serves both families.
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(family, address, text, sizeof(text)))
    return std::string();
  return text;
}

}  // namespace

// The result points into `service.addresses`, so it is valid only until that list changes or goes
// away.
const cf::SocketAddress* ip4Address(const dnssd::NetService& service) {
  for (const cf::SocketAddress& address : service.addresses) {
    const sockaddr_in* in = AsIPv4(address);
    if (in && in->sin_port != 0)
      return &address;
  }
  return nullptr;
}

bool hasIP4Address(const dnssd::NetService& service) {
  return ip4Address(service) != nullptr;
}

std::string ip4AddressAsString(const dnssd::NetService& service) {
  const cf::SocketAddress* address = ip4Address(service);
  if (!address)
    return std::string();
  // AsIPv4 cannot return null here, because ip4Address returns only entries that passed it.
  return Text(AF_INET, &AsIPv4(*address)->sin_addr);
}

bool isOnHost(const dnssd::NetService& service,
              uint32_t address,
              uint16_t port) {
  const cf::SocketAddress* found = ip4Address(service);
  if (!found)
    return false;
  const sockaddr_in* in = AsIPv4(*found);
  // The address is compared as stored, while the port is converted first: on a little-endian
  // machine 5000 (0x1388) has to become 0x8813 to match.
  return in->sin_addr.s_addr == address && in->sin_port == htons(port);
}

void printAllAddresses(const dnssd::NetService& service,
                       std::ostream& console) {
  for (const cf::SocketAddress& address : service.addresses) {
    // Entries with port 0 are printed too, although ip4Address skips them. An IPv4 or IPv6 entry
    // that is too short ends up in the last branch, with its family number.
    if (const sockaddr_in* in = AsIPv4(address)) {
      console << "IP4: " << Text(AF_INET, &in->sin_addr) << ':'
              << ntohs(in->sin_port) << '\n';
    } else if (address.family() == AF_INET6 &&
               address.length >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
      console << "IP6: " << Text(AF_INET6, &in6->sin6_addr) << ':'
              << ntohs(in6->sin6_port) << '\n';
    } else {
      console << "Unknown family " << address.family() << '\n';
    }
  }
}

}  // namespace phone
