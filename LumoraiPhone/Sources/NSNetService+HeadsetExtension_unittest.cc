/*
 * Checks which entry of a service's address list is chosen and how addresses and ports are
 * compared and printed. Small helpers turn text into socket addresses, and the tests put these
 * straight into a NetService, so nothing is resolved on a network.
 */
#include "LumoraiPhone/Sources/NSNetService+HeadsetExtension.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <sstream>

#include "platform/cf/test_util.h"

namespace phone {
namespace {

// An address of `family` with the address `text` and `port`.
cf::SocketAddress Address(int family, const char* text, uint16_t port) {
  // The loopback address supplies the family, length and port; only the address bytes are then
  // replaced. The result of inet_pton is not checked, so `text` must be valid for `family`.
  cf::SocketAddress address = cf::LoopbackAddress(family, port);
  void* where =
      family == AF_INET
          ? static_cast<void*>(
                &reinterpret_cast<sockaddr_in*>(&address.storage)->sin_addr)
          : static_cast<void*>(
                &reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_addr);
  inet_pton(family, text, where);
  return address;
}

cf::SocketAddress IPv4(const char* text, uint16_t port) {
  return Address(AF_INET, text, port);
}

cf::SocketAddress IPv6(const char* text, uint16_t port) {
  return Address(AF_INET6, text, port);
}

// The address in network byte order, the form isOnHost expects.
uint32_t Network(const char* text) {
  in_addr address;
  inet_pton(AF_INET, text, &address);
  return address.s_addr;
}

TEST(NetServiceAddressTest, FirstUsableIPv4Entry) {
  // An entry that is neither IPv4 nor IPv6 and holds nothing but its family. It must be skipped by
  // the search yet still printed, as family 1 (AF_UNIX).
  cf::SocketAddress unknown;
  unknown.storage.ss_family = AF_UNIX;
  unknown.length = sizeof(sa_family_t);
  const struct {
    std::vector<cf::SocketAddress> addresses;
    const char* ip4;  // "" for none
    const char* printed;
  } kCases[] = {
      {{}, "", ""},
      {{IPv6("fe80::1", 5000), IPv4("192.168.1.20", 5000)},
       "192.168.1.20",
       "IP6: fe80::1:5000\nIP4: 192.168.1.20:5000\n"},
      {{IPv4("10.0.0.1", 0)}, "", "IP4: 10.0.0.1:0\n"},
      {{IPv4("10.0.0.1", 0), unknown, IPv4("10.0.0.2", 7)},
       "10.0.0.2",
       "IP4: 10.0.0.1:0\nUnknown family 1\nIP4: 10.0.0.2:7\n"},
  };
  for (const auto& c : kCases) {
    dnssd::NetService service;
    service.addresses = c.addresses;
    EXPECT_EQ(c.ip4, ip4AddressAsString(service));
    EXPECT_EQ(c.ip4[0] != '\0', hasIP4Address(service));
    if (c.ip4[0]) {
      // Every case that has a usable entry keeps it last, so back() is the expected one. Comparing
      // pointers shows that the result is the list's own entry and not a copy.
      EXPECT_EQ(&service.addresses.back(), ip4Address(service));
    }
    std::ostringstream console;
    printAllAddresses(service, console);
    EXPECT_EQ(c.printed, console.str());
  }
}

TEST(NetServiceAddressTest, IsOnHostComparesInNetworkOrder) {
  dnssd::NetService service;
  // With no addresses at all, nothing matches.
  EXPECT_FALSE(isOnHost(service, Network("10.0.0.2"), 5000));
  service.addresses = {IPv4("10.0.0.2", 5000)};
  const auto* port = reinterpret_cast<const uint8_t*>(
      &reinterpret_cast<const sockaddr_in*>(&service.addresses[0].storage)
           ->sin_port);
  // 5000 is 0x1388, and network order stores the high byte first.
  EXPECT_EQ(0x13, port[0]);
  EXPECT_EQ(0x88, port[1]);
  EXPECT_TRUE(isOnHost(service, Network("10.0.0.2"), 5000));
  // 0x8813 is 5000 with its bytes swapped; it would match if a little-endian machine compared the
  // stored port without converting it.
  EXPECT_FALSE(isOnHost(service, Network("10.0.0.2"), 0x8813));
  EXPECT_FALSE(isOnHost(service, Network("10.0.0.3"), 5000));
}

}  // namespace
}  // namespace phone
