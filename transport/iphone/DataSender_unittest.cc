/*
 * Checks the write time-out policy, first by calling it directly and then over real loopback
 * sockets, together with failed attempts and the ways a connection ends. A recorder turns delegate
 * calls into short strings, so the tests can compare whole sequences, where a missing, repeated or
 * misplaced call shows up. The fixture shrinks the socket buffers so that a stall is soon reached,
 * and a manual clock moves the time-outs on without real waiting. Connect() has to run before
 * peer_ is used.
 */
#include "transport/iphone/DataSender.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace phone {
namespace {

class Recorder : public DataSenderDelegate {
 public:
  void dataSenderDidConnect(DataSender*) override {
    events.push_back("connect");
  }
  void dataSenderDidDisconnect(DataSender*) override {
    events.push_back("disconnect");
  }
  void dataSenderConnectDidFailWithCode(DataSender*, int code) override {
    events.push_back("fail " + std::to_string(code));
  }
  void dataSenderConnectionErrorWithCode(DataSender*, int code) override {
    events.push_back("error " + std::to_string(code));
  }
  void dataSenderReceiveData(DataSender* sender,
                             const Tembrel::Data& data) override {
    events.push_back("data " + std::string(data.begin(), data.end()));
    if (disconnect_on_data)
      sender->disconnect();
  }
  void dataSenderDidWriteDataWithTag(DataSender*, long tag) override {
    events.push_back("written " + std::to_string(tag));
  }

  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  std::vector<std::string> events;
  // Makes the read callback close the connection, the case in which readNext() finds no socket
  // afterwards.
  bool disconnect_on_data = false;
};

// Writes to `fd` until neither its send buffer nor the peer's receive
// buffer takes a byte more, once the acknowledgements in flight have come.
void FillBuffers(int fd) {
  const std::vector<char> chunk(4096, 'f');
  // Whole chunks go first, then single bytes for the space a chunk no longer fits. The poll then
  // waits up to 100 ms for room made by data still on its way to the peer, and if one more byte is
  // taken the round starts again.
  for (;;) {
    for (size_t size : {chunk.size(), size_t{1}}) {
      while (::send(fd, chunk.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
      }
    }
    pollfd watch = {fd, POLLOUT, 0};
    ::poll(&watch, 1, 100);
    if (::send(fd, chunk.data(), 1, MSG_DONTWAIT | MSG_NOSIGNAL) <= 0)
      return;
  }
}

// A DataSender and a plain listener on 127.0.0.1 whose accepted end reads
// only when told to.
class DataSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = cf::RunLoop::Current();
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set on the listener, from which the accepted end takes over its receive buffer size.
    const int small = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // Port 0 lets the system choose a free port, which getsockname() reads back below.
    cf::SocketAddress address = cf::LoopbackAddress(AF_INET, 0);
    ASSERT_EQ(0, ::bind(listener_, address.get(), address.length));
    // A backlog of 0 still leaves room for one waiting connection on Linux; FailedAttempts fills
    // that place to leave the next attempt unanswered.
    ASSERT_EQ(0, ::listen(listener_, 0));
    address.length = sizeof(address.storage);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address.storage),
                  &address.length);
    port_ = cf::PortOf(address);
  }
  void TearDown() override {
    sender_.close();
    for (int fd : {peer_, listener_, extra_}) {
      if (fd >= 0)
        ::close(fd);
    }
    // A test's ManualClock is a local that no longer exists here, so the loop must not keep its
    // pointer.
    loop_->SetClock(nullptr);
  }

  void Connect() {
    sender_.connectToAddress(htonl(INADDR_LOOPBACK), port_);
    // The kernel completes the connection from the listener's queue, so the sender can report it
    // before accept4() is called.
    ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("connect"); }));
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_LE(0, peer_);
    const int small = 4096;
    ::setsockopt(sender_.tembrel()->getCFSocket()->native(), SOL_SOCKET,
                 SO_SNDBUF, &small, sizeof(small));
    // Removes the "connect" entry, so that a test's expected list begins with its own events.
    recorder_.events.clear();
  }
  void Settle() { cf::RunPendingPasses(loop_); }
  void Advance(cf::ManualClock* clock, double seconds) {
    clock->Advance(cf::Seconds(seconds));
    Settle();
  }

  cf::RunLoop* loop_ = nullptr;
  Recorder recorder_;
  DataSender sender_{&recorder_};
  int listener_ = -1;
  int peer_ = -1;
  int extra_ = -1;
  uint16_t port_ = 0;
};

// A null socket will do because the policy does not look at it. The rows stand on both sides of
// the 4 s limit, and at 4.0 an unstarted packet is no longer reported as written. The long decimal
// is 0.2f widened to double, which is why an exact comparison works.
TEST(DataSenderPolicyTest, WriteTimeoutAnswers) {
  const struct {
    double elapsed;
    size_t bytes_done;
    double answer;
    bool reported;
  } kCases[] = {
      {0.1, 0, 0.0, true},
      {3.9, 0, 0.0, true},
      {0.1, 10, 0.20000000298023224, false},
      {3.9000001, 10, 0.20000000298023224, false},
      {4.0, 10, -1.0, false},
      {4.0, 0, -1.0, false},
      {4.1, 10, -1.0, false},
  };
  for (const auto& c : kCases) {
    Recorder recorder;
    DataSender sender(&recorder);
    EXPECT_EQ(c.answer, sender.onSocketShouldTimeoutWriteWithTag(
                            nullptr, 15, c.elapsed, c.bytes_done))
        << c.elapsed << " " << c.bytes_done;
    EXPECT_EQ(c.reported, recorder.Has("written 15"));
  }
}

TEST_F(DataSenderTest, StalledLink) {
  cf::ManualClock clock;
  // Installed before Connect(), so that the connection's timers are measured by this clock and
  // move only with Advance().
  loop_->SetClock(&clock);
  Connect();

  // With no room at all, each packet is given up at its time-out, reported
  // once, and the next one starts.
  FillBuffers(sender_.tembrel()->getCFSocket()->native());
  sender_.send(Tembrel::Data(100, 'a'), 0.1, 2);
  sender_.send(Tembrel::Data(100, 'b'), 0.1, 3);
  Settle();
  // The time-out of packet 3 begins when packet 2 is given up, not when it was queued, so this
  // step brings one report and the next step the other.
  Advance(&clock, 0.1);
  EXPECT_EQ(std::vector<std::string>{"written 2"}, recorder_.events);
  Advance(&clock, 0.1);
  EXPECT_EQ((std::vector<std::string>{"written 2", "written 3"}),
            recorder_.events);

  // A packet that started is extended until 4 s in all were granted.
  std::vector<char> drain(1 << 16);
  // Emptying the peer makes room for packet 4 to start, while its 4 MiB are far too many to finish
  // in the small buffers.
  while (::recv(peer_, drain.data(), drain.size(), MSG_DONTWAIT) > 0) {
  }
  recorder_.events.clear();
  sender_.send(Tembrel::Data(4 << 20, 'c'), 0.1, 4);
  Settle();
  // Each extension is the single-precision 0.2, a little over 0.2 s.
  const double step = 0.2f;
  Advance(&clock, 0.1);
  // 0.1 s and 19 extensions make about 3.9 s, still under the limit. The twentieth brings it to
  // about 4.1 s, and the connection closes.
  for (int i = 0; i < 19; ++i)
    Advance(&clock, step);
  EXPECT_TRUE(recorder_.events.empty());
  Advance(&clock, step);
  EXPECT_EQ((std::vector<std::string>{"error 0", "disconnect"}),
            recorder_.events);
  EXPECT_FALSE(sender_.connected());
  EXPECT_EQ(nullptr, sender_.tembrel());
}

TEST_F(DataSenderTest, FailedAttempts) {
  sender_.connectToAddress(htonl(INADDR_LOOPBACK),
                           cf::PortOf(cf::RefusingLoopbackAddress()));
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return !recorder_.events.empty(); }));
  Settle();
  // The code is the plain errno value, and no "disconnect" follows because the connection had not
  // opened.
  EXPECT_EQ(std::vector<std::string>{"fail " + std::to_string(ECONNREFUSED)},
            recorder_.events);
  EXPECT_EQ(nullptr, sender_.tembrel());

  // A listener whose backlog is full never answers: the 2 s time-out.
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  recorder_.events.clear();
  extra_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress listening = cf::LoopbackAddress(AF_INET, port_);
  // Takes the one place in the listener's queue and is not accepted, so the sender's attempt below
  // stays pending.
  ASSERT_EQ(0, ::connect(extra_, listening.get(), listening.length));
  sender_.connectToAddress(htonl(INADDR_LOOPBACK), port_);
  Settle();
  Advance(&clock, 1.9);
  EXPECT_TRUE(recorder_.events.empty());
  // Ending an attempt reports nothing.
  Advance(&clock, 0.1);
  // This 2 is the code from getConnectTimeoutError(), not the number of seconds.
  EXPECT_EQ(std::vector<std::string>{"fail 2"}, recorder_.events);
}

TEST_F(DataSenderTest, EndsOfAConnection) {
  Connect();
  sender_.send(Tembrel::Data{'h', 'i'}, -1, 5);
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("written 5"); }));
  char got[2];
  ASSERT_EQ(2, ::recv(peer_, got, 2, 0));
  ASSERT_EQ(5, ::send(peer_, "hello", 5, 0));
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("data hello"); }));

  // The peer's close.
  ::close(peer_);
  peer_ = -1;
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("disconnect"); }));
  // An orderly close by the peer still counts as a connection error, with code 0, before the one
  // disconnect.
  EXPECT_EQ((std::vector<std::string>{"written 5", "data hello", "error 0",
                                      "disconnect"}),
            recorder_.events);

  // Nothing is sent or reported without a connection.
  recorder_.events.clear();
  sender_.send(Tembrel::Data{'x'}, -1, 6);
  Settle();
  EXPECT_TRUE(recorder_.events.empty());

  // A disconnect while connecting is silent; while open, reported once.
  sender_.connectToAddress(htonl(INADDR_LOOPBACK), port_);
  // The run loop has not turned since the attempt began, so the sender does not yet count as
  // connected.
  sender_.disconnect();
  Settle();
  EXPECT_TRUE(recorder_.events.empty());
  ::close(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
  // The abandoned attempt was just taken out of the listener's queue; otherwise Connect() would
  // accept it as peer_ in place of the new connection.
  Connect();
  sender_.disconnect();
  Settle();
  EXPECT_EQ(std::vector<std::string>{"disconnect"}, recorder_.events);
}

TEST_F(DataSenderTest, DelegateEndsTheConnectionInsideARead) {
  Connect();
  recorder_.disconnect_on_data = true;
  ASSERT_EQ(3, ::send(peer_, "bye", 3, 0));
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("disconnect"); }));
  // Gives a late or repeated callback the chance to appear before the record is compared.
  Settle();
  EXPECT_EQ((std::vector<std::string>{"data bye", "disconnect"}),
            recorder_.events);
  EXPECT_EQ(nullptr, sender_.tembrel());
}

}  // namespace
}  // namespace phone
