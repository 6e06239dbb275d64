/*
 * Tests cf::Socket over real loopback connections: listening, connecting, and who closes a
 * descriptor. Sockets join the current run loop in kDefaultMode and report through callbacks that
 * append to vectors, so a test first causes an event and then runs the loop until its vector
 * fills. Descriptors handed to a test are closed by it.
 */
#include "platform/cf/socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace cf {
namespace {

// Returns a listening socket already on the loop. The callback writes to `accepted`, which must
// therefore outlive the socket. With port 0 the kernel picks a port, which LocalAddress then
// reports.
std::unique_ptr<Socket> Listener(int family,
                                 uint16_t port,
                                 std::vector<int>* accepted) {
  auto socket =
      Socket::Create(RunLoop::Current(), family, Socket::Kind::kListen,
                     [accepted](int fd) { accepted->push_back(fd); });
  int on = 1;
  // Has to be set before the address is bound.
  setsockopt(socket->native(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  socket->Add({kDefaultMode});
  // EXPECT, since ASSERT works only in functions that return void.
  EXPECT_EQ(0, socket->SetAddress(LoopbackAddress(family, port)));
  return socket;
}

TEST(SocketTest, ListenersOfBothFamiliesShareAChosenPort) {
  std::vector<int> accepted;
  auto listener4 = Listener(AF_INET, 0, &accepted);
  uint16_t port = PortOf(*listener4->LocalAddress());
  ASSERT_NE(0, port);
  auto listener6 = Listener(AF_INET6, port, &accepted);
  EXPECT_EQ(port, PortOf(*listener6->LocalAddress()));

  std::vector<int> clients;
  for (int family : {AF_INET, AF_INET6}) {
    int client = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SocketAddress address = LoopbackAddress(family, port);
    // These blocking connects complete in the kernel's backlog, before the loop has run.
    ASSERT_EQ(0, connect(client, address.get(), address.length));
    clients.push_back(client);
  }
  // Reported by the loop, not by the kernel's accepting.
  EXPECT_TRUE(accepted.empty());
  EXPECT_TRUE(
      RunUntil(RunLoop::Current(), [&] { return accepted.size() == 2; }));
  for (int fd : accepted) {
    EXPECT_EQ(O_NONBLOCK, fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
  }
  for (int fd : clients)
    close(fd);
}

TEST(SocketTest, ConnectReportsItsOutcomeOnALaterPass) {
  std::vector<int> accepted;
  auto listener = Listener(AF_INET, 0, &accepted);
  uint16_t open_port = PortOf(*listener->LocalAddress());
  // A port that was just free.
  uint16_t closed_port;
  {
    auto probe = Listener(AF_INET, 0, &accepted);
    closed_port = PortOf(*probe->LocalAddress());
  }
  struct {
    uint16_t port;
    int error;
  } cases[] = {{open_port, 0}, {closed_port, ECONNREFUSED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Declared before the socket, so that it outlives the callback that refers to it.
    std::vector<int> outcomes;
    std::unique_ptr<Socket> socket =
        Socket::Create(RunLoop::Current(), AF_INET, Socket::Kind::kConnect,
                       [&](int error) { outcomes.push_back(error); });
    socket->Add({kDefaultMode});
    // Zero is expected for the closed port too: the refusal comes through the callback.
    ASSERT_EQ(0, socket->Connect(LoopbackAddress(AF_INET, c.port)));
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(
        RunUntil(RunLoop::Current(), [&] { return !outcomes.empty(); }));
    // Reported once.
    RunLoop::Current()->RunInMode(kDefaultMode, 0, false);
    // Comparing the whole vector also catches a second report.
    EXPECT_EQ(std::vector<int>{c.error}, outcomes);
    if (c.error == 0) {
      EXPECT_EQ(c.port, PortOf(*socket->PeerAddress()));
      EXPECT_EQ(AF_INET, socket->LocalAddress()->family());
    }
  }
  // Only the open port yields a connection, which may be accepted after the connect's outcome is
  // reported.
  ASSERT_TRUE(
      RunUntil(RunLoop::Current(), [&] { return accepted.size() == 1; }));
  close(accepted[0]);
}

TEST(SocketTest, WrapperAndReleaseLeaveTheDescriptorOpen) {
  auto [accepted, client] = LoopbackConnection();
  Socket::Wrap(accepted)->Invalidate();
  // fcntl gives -1 for a closed descriptor.
  EXPECT_NE(-1, fcntl(accepted, F_GETFD));

  auto socket = Socket::Create(RunLoop::Current(), AF_INET,
                               Socket::Kind::kConnect, [](int) {});
  int fd = socket->ReleaseNative();
  EXPECT_FALSE(socket->valid());
  socket.reset();
  EXPECT_NE(-1, fcntl(fd, F_GETFD));
  for (int open : {fd, accepted, client})
    close(open);
}

}  // namespace
}  // namespace cf
