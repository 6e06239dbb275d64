/*
 * These tests drive SocketDataBearer from both sides. One hands it a fake socket that only notes
 * what is asked of it, and the test then plays the socket by calling the bearer's callbacks
 * itself. Two others use real loopback connections, where nothing is accepted or read until the
 * test runs the current run loop. A recorder set as delegate turns callbacks into an ordered list
 * of strings and collected bytes. The last test fixes the printed form of an Error.
 */
#include "transport/socket_data_bearer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace transport {
namespace {

// Counts the requests a bearer makes of its socket.
class CountingSocket : public TembrelBase {
 public:
  bool AcceptOnPort(unsigned short, Error**) override { return false; }
  void ReadDataWithTimeout(int timeout, long tag) override {
    // Nothing is ever completed here, so a read stays pending until the test delivers data to the
    // bearer by hand.
    reads.push_back({timeout, tag});
  }
  void WriteDataWithTimeout(const std::vector<signed char>& data,
                            int timeout,
                            long tag) override {
    writes.push_back({timeout, tag});
    written.insert(written.end(), data.begin(), data.end());
  }
  void Disconnect() override {}
  void DisconnectAfterWriting() override {}
  std::string RemoteHost() const override { return "127.0.0.1"; }
  unsigned short RemotePort() const override { return 4000; }
  std::string LocalHost() const override { return "127.0.0.1"; }
  unsigned short LocalPort() const override { return 5000; }

  std::vector<std::pair<int, long>> reads;
  std::vector<std::pair<int, long>> writes;
  std::vector<signed char> written;
};

// Records bearer events and owns the bearers it is handed.
class BearerRecorder : public DataBearer::Delegate {
 public:
  void onDataBearerDidStartListen(DataBearer*) override {
    events.push_back("start-listen");
  }
  void onDataBearerDidStopListen(DataBearer*) override {
    events.push_back("stop-listen");
  }
  void onDataBearerDidAcceptNewDataBearer(DataBearer*,
                                          DataBearer* accepted) override {
    events.push_back("accept");
    // The raw pointer goes into a unique_ptr first, so the accepted bearer lives until the
    // recorder is destroyed.
    bearers.emplace_back(accepted);
    accepted->SetDelegate(this);
  }
  void onDataBearerDidConnect(DataBearer* bearer) override {
    events.push_back("connect");
    // Without this first request no read would be pending, and the listener test would wait in
    // vain for its three bytes.
    bearer->ReceiveData();
  }
  void onDataBearerWillDisconnectWithError(DataBearer*, Error* error) override {
    events.push_back(error ? "will-disconnect error" : "will-disconnect");
  }
  void onDataBearerDidDisconnect(DataBearer*) override {
    events.push_back("disconnect");
  }
  void onDataBearerDidReceiveData(DataBearer*,
                                  std::vector<signed char>& data) override {
    received.insert(received.end(), data.begin(), data.end());
  }

  std::vector<std::string> events;
  std::vector<signed char> received;
  std::vector<std::unique_ptr<DataBearer>> bearers;
};

TEST(SocketDataBearerTest, KeepsExactlyOneReadPending) {
  auto owned = std::make_unique<CountingSocket>();
  // The raw pointer is kept because ownership moves to the bearer below, while the test goes on
  // inspecting the recorded requests.
  CountingSocket* socket = owned.get();
  SocketDataBearer bearer;
  BearerRecorder recorder;
  bearer.SetDelegate(&recorder);
  bearer.AttachToTembrel(std::move(owned));
  EXPECT_EQ(&bearer, socket->GetDelegate());

  bearer.ReceiveData();
  // The second request finds the first still pending and must add nothing: one entry, with
  // time-out -1 (none) and tag 0.
  bearer.ReceiveData();
  EXPECT_EQ((std::vector<std::pair<int, long>>{{-1, 0}}), socket->reads);

  std::vector<signed char> chunk = {1, 2, 3};
  // Delivering the chunk ends the pending read, and the bearer must ask again by itself, which
  // takes the count from 1 to 2.
  bearer.onSocketDidReadDataWithTag(socket, chunk, 0);
  EXPECT_EQ(chunk, recorder.received);
  EXPECT_EQ(2u, socket->reads.size());

  bearer.SendData({4, 5}, -1);
  EXPECT_EQ((std::vector<std::pair<int, long>>{{-1, 0}}), socket->writes);
  // A positive answer extends the operation, here by 500 seconds, where the delegate's default of
  // -1 would close the connection.
  EXPECT_EQ(500, bearer.onSocketShouldTimeoutRead(socket, 0, 10, 0));
  EXPECT_EQ(500, bearer.onSocketShouldTimeoutWrite(socket, 0, 10, 0));
  EXPECT_EQ(4000, bearer.GetRemotePort());
}

TEST(SocketDataBearerTest, ListenerAndConnectionReportTheirClosingApart) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  BearerRecorder recorder;
  SocketDataBearer listener;
  listener.SetDelegate(&recorder);
  Error* error = nullptr;
  // Port 0 lets the system choose, so the real port has to be read back before a client can
  // connect.
  ASSERT_TRUE(listener.StartListen(0, &error));
  EXPECT_EQ(nullptr, error);
  ASSERT_NE(0, listener.GetLocalPort());

  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress address =
      cf::LoopbackAddress(AF_INET, listener.GetLocalPort());
  // The kernel completes the connection and buffers the bytes by itself, so these blocking calls
  // return although the loop has not run yet.
  ASSERT_EQ(0, connect(client, address.get(), address.length));
  ASSERT_EQ(3, send(client, "abc", 3, 0));
  ASSERT_TRUE(
      cf::RunUntil(loop, [&] { return recorder.received.size() == 3; }));
  EXPECT_EQ("127.0.0.1", recorder.bearers[0]->GetRemoteHost());

  close(client);
  ASSERT_TRUE(cf::RunUntil(
      loop, [&] { return recorder.events.back() == "disconnect"; }));
  listener.StopListen();
  // The client's orderly close passes a null error, hence the plain "will-disconnect". The
  // listener reports only "stop-listen" for its own end.
  EXPECT_EQ((std::vector<std::string>{"start-listen", "accept", "connect",
                                      "will-disconnect", "disconnect",
                                      "stop-listen"}),
            recorder.events);
}

TEST(SocketDataBearerTest, ListenerWithoutDelegateRefusesConnections) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  SocketDataBearer listener;
  ASSERT_TRUE(listener.StartListen());
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress address =
      cf::LoopbackAddress(AF_INET, listener.GetLocalPort());
  ASSERT_EQ(0, connect(client, address.get(), address.length));
  char byte;
  // recv returns 0 only at the end of the stream. While nothing has arrived MSG_DONTWAIT makes it
  // return -1, so the loop keeps running.
  EXPECT_TRUE(cf::RunUntil(
      loop, [&] { return recv(client, &byte, 1, MSG_DONTWAIT) == 0; }));
  close(client);
  // The refused socket goes on a later pass.
  loop->RunInMode(cf::kDefaultMode, 0, false);
}

TEST(SocketDataBearerTest, ErrorText) {
  std::ostringstream null_text;
  null_text << static_cast<const Error*>(nullptr);
  EXPECT_EQ("<Error: (null)>", null_text.str());

  const Error error{0, 61, "Connection refused"};
  std::ostringstream text, address;
  text << &error;
  address << static_cast<const void*>(&error);
  EXPECT_EQ("<Error: 0x" + address.str() +
                "> Code: 61. Domain: 0. Description: Connection refused",
            text.str());
}

}  // namespace
}  // namespace transport
