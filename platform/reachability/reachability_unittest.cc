/*
 * Tests the status rule on made-up interface lists, then a real status read and a start and stop
 * of notifications on the machine itself.
 */
#include "platform/reachability/reachability.h"

#include <net/if.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace reachability {
namespace {

TEST(ReachabilityTest, StatusFromInterfaces) {
  // Both bits are required: "LAN down" lacks IFF_UP and "LAN without carrier" lacks IFF_RUNNING,
  // and each must give kNotReachable.
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
  const struct {
    const char* what;
    std::vector<InterfaceAddress> interfaces;
    NetworkStatus expected;
  } kCases[] = {
      {"none", {}, kNotReachable},
      {"loopback only", {{"lo", kUp | IFF_LOOPBACK, AF_INET}}, kNotReachable},
      {"LAN with IPv4",
       {{"lo", kUp | IFF_LOOPBACK, AF_INET}, {"eth0", kUp, AF_INET}},
       kReachableViaWiFi},
      {"LAN down", {{"eth0", IFF_RUNNING, AF_INET}}, kNotReachable},
      {"LAN without carrier", {{"wlan0", IFF_UP, AF_INET}}, kNotReachable},
      {"IPv6 only", {{"eth0", kUp, AF_INET6}}, kNotReachable},
      {"link without address", {{"eth0", kUp, AF_PACKET}}, kNotReachable},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.expected, StatusOf(c.interfaces)) << c.what;
}

// The machine's own list reads, and the kernel's notifications can be had.
TEST(ReachabilityTest, ReadsTheMachinesInterfaces) {
  Reachability monitor;
  const NetworkStatus status = monitor.currentReachabilityStatus();
  // The answer depends on the machine, so either passes; StatusOf has no path that returns
  // kReachableViaWWAN.
  EXPECT_TRUE(status == kNotReachable || status == kReachableViaWiFi);
  EXPECT_TRUE(monitor.startNotifier([] {}));
  monitor.stopNotifier();
}

}  // namespace
}  // namespace reachability
