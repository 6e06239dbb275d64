// Helpers for tests of code on the run loop over loopback sockets.
#ifndef PLATFORM_CF_TEST_UTIL_H_
#define PLATFORM_CF_TEST_UTIL_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/cf/run_loop.h"
#include "platform/cf/socket.h"

namespace cf {

// Runs `loop` in kDefaultMode until `done` holds; false after `seconds` of
// real time without it.
inline bool RunUntil(RunLoop* loop,
                     const std::function<bool()>& done,
                     double seconds = 10) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    loop->RunInMode(kDefaultMode, 0.5, true);
  }
  return true;
}

// Runs passes without waiting, so that work that callbacks cause (and the
// work that causes) is done.
inline void RunPendingPasses(RunLoop* loop) {
  for (int i = 0; i < 20; ++i)
    loop->RunInMode(kDefaultMode, 0, false);
}

// The loopback address of `family` (AF_INET or AF_INET6) with `port`.
inline SocketAddress LoopbackAddress(int family, uint16_t port) {
  SocketAddress address;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    address.length = sizeof(sockaddr_in6);
  }
  return address;
}

inline uint16_t PortOf(const SocketAddress& address) {
  if (address.family() == AF_INET)
    return ntohs(
        reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
  return ntohs(
      reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_port);
}

// A 127.0.0.1 address whose port was free a moment ago, so that a
// connection to it is refused.
inline SocketAddress RefusingLoopbackAddress() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  SocketAddress address = LoopbackAddress(AF_INET, 0);
  bind(probe, address.get(), address.length);
  address.length = sizeof(address.storage);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address.storage),
              &address.length);
  close(probe);
  return address;
}

// A TCP connection over 127.0.0.1 made with plain blocking calls: the
// accepted end (non-blocking) and the connecting end (blocking).
inline std::pair<int, int> LoopbackConnection() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  SocketAddress address = LoopbackAddress(AF_INET, 0);
  bind(listener, address.get(), address.length);
  listen(listener, 1);
  address.length = sizeof(address.storage);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address.storage),
              &address.length);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(client, address.get(), address.length);
  int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  fcntl(accepted, F_SETFL, O_NONBLOCK);
  close(listener);
  return {accepted, client};
}

}  // namespace cf

#endif  // PLATFORM_CF_TEST_UTIL_H_
