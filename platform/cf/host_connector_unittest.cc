/*
 * Checks that destroying a connector neither waits for its lookup nor lets it report, and that a
 * connector left alone reports once. The resolve hook holds the first lookup until its connector
 * is gone; a second connector then reaches a loopback listener. Both count into the same variable,
 * so a stray report from the first would show.
 */
#include "platform/cf/host_connector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace cf {
namespace {

// A listening loopback socket and its port.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), length));
    EXPECT_EQ(0, listen(fd, 4));
    // The address was bound with port 0, so the kernel chose a free one, which is read back here.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
  int fd = -1;
  uint16_t port = 0;
};

TEST(HostConnectorTest, AnAbandonedLookupIsLeftToFinishOnItsOwn) {
  std::mutex lock;
  std::condition_variable changed;
  bool destroyed = false;
  bool held_until_timeout = false;
  bool lookup_went_on = false;
  HostConnector::SetResolveHookForTesting([&] {
    std::unique_lock<std::mutex> hold(lock);
    // wait_for returns the predicate's value, so this becomes true only if 10 seconds pass with
    // the connector still not destroyed, as when its destructor waits for the thread.
    held_until_timeout = !changed.wait_for(hold, std::chrono::seconds(10),
                                           [&] { return destroyed; });
    lookup_went_on = true;
    changed.notify_all();
  });
  RunLoop* loop = RunLoop::Current();
  int reports = 0;
  {
    HostConnector abandoned(loop, "127.0.0.1", 9,
                            [&](int, StreamError) { ++reports; });
  }
  // The first connector copied the hook when it was made, so this clears it only for the next one.
  HostConnector::SetResolveHookForTesting(nullptr);
  {
    std::unique_lock<std::mutex> hold(lock);
    destroyed = true;
    changed.notify_all();
    changed.wait(hold, [&] { return lookup_went_on; });
  }
  // The connector went while its lookup was still held up.
  EXPECT_FALSE(held_until_timeout);

  // A lookup that is waited for still reports, once.
  Listener listener;
  int fd = -1;
  HostConnector kept(loop, "127.0.0.1", listener.port,
                     [&](int connected, StreamError) {
                       fd = connected;
                       ++reports;
                     });
  EXPECT_TRUE(RunUntil(loop, [&] { return reports > 0; }));
  // Gives a second report the chance to arrive before the count is checked.
  RunPendingPasses(loop);
  EXPECT_EQ(1, reports);
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
}  // namespace cf
