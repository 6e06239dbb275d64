/*
 * Runs TembrelMac sockets against real loopback TCP connections and checks which callbacks come,
 * in which order, and which bytes cross. The fixture opens a listener on a free port, and a plain
 * blocking client socket plays the peer. Both normally share the test's thread, so the host
 * handles connections and data only when the run loop is turned, through RunUntil, Settle or
 * ReceiveBytes. The recorder turns callbacks into text lines for the tests to compare, and owns
 * the accepted socket. Time-out tests put a manual clock on the loop before connecting, and the
 * descriptor test forks a child with a listener of its own.
 */
#include "transport/tcp_tembrel_mac.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/cf/test_util.h"
#include "transport/peer_limits.h"

namespace transport {
namespace {

// Records every callback as a line and owns the sockets it is handed.
class Recorder : public TembrelBase::Delegate {
 public:
  void onSocketWillDisconnectWithError(TembrelBase* sock,
                                       Error* error) override {
    unread = static_cast<TembrelMac*>(sock)->unreadData();
    // The line reads domain/code, so a read time-out gives "will-disconnect 1/4"; a null error, as
    // after the peer's orderly close, gives "will-disconnect null".
    events.push_back(error
                         ? "will-disconnect " + std::to_string(error->domain) +
                               "/" + std::to_string(error->code)
                         : "will-disconnect null");
  }
  void onSocketDidDisconnect(TembrelBase* sock) override {
    events.push_back("did-disconnect");
    // The address check keeps the flag from acting on any socket but the accepted one. Resetting
    // here destroys the socket while it is still inside its own callback, which is the case the
    // deletion tests provoke.
    if (delete_on_disconnect && sock == accepted.get())
      accepted.reset();
  }
  // Takes ownership of the new socket, destroying any earlier accepted one. The on_accept hook
  // runs before will-connect is reported, so a test can act on a socket whose streams are not open
  // yet.
  void onSocketDidAcceptNewSocket(TembrelBase*, TembrelBase* sock) override {
    events.push_back("accept");
    accepted.reset(static_cast<TembrelMac*>(sock));
    if (on_accept)
      on_accept(accepted.get());
  }
  bool onSocketWillConnect(TembrelBase*) override {
    events.push_back("will-connect");
    return true;
  }
  void onSocketDidConnectToHostPort(TembrelBase*,
                                    const std::string& host,
                                    unsigned short) override {
    events.push_back("did-connect " + host);
  }
  void onSocketDidReadDataWithTag(TembrelBase*,
                                  std::vector<signed char>& data,
                                  int tag) override {
    events.push_back("read " + std::to_string(tag) + " " +
                     std::to_string(data.size()));
    read_bytes.insert(read_bytes.end(), data.begin(), data.end());
    largest_read = std::max(largest_read, data.size());
    last_read_tag = tag;
  }
  void onSocketDidWriteDataWithTag(TembrelBase*, int tag) override {
    events.push_back("write " + std::to_string(tag));
  }
  int onSocketShouldTimeoutRead(TembrelBase*,
                                int tag,
                                int elapsed,
                                int) override {
    events.push_back("read-timeout " + std::to_string(tag) + " " +
                     std::to_string(elapsed));
    // The answer decides the read's fate: a positive number adds that many seconds, 0 gives up the
    // read and keeps the connection, and -1 closes it.
    return NextAnswer();
  }
  int onSocketShouldTimeoutWrite(TembrelBase*,
                                 int tag,
                                 int elapsed,
                                 int) override {
    events.push_back("write-timeout " + std::to_string(tag) + " " +
                     std::to_string(elapsed));
    return NextAnswer();
  }

  // Hands out the scripted answers first to last, one per time-out, shared by reads and writes.
  // Once they run out it gives -1, so a test that sets none has its connection closed at the first
  // time-out.
  int NextAnswer() {
    if (answers.empty())
      return -1;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  std::vector<std::string> events;
  std::vector<int> answers;
  std::vector<signed char> read_bytes;
  // What unreadData() gave inside the last will-disconnect.
  std::vector<signed char> unread;
  size_t largest_read = 0;
  int last_read_tag = 0;
  std::unique_ptr<TembrelMac> accepted;
  bool delete_on_disconnect = false;
  std::function<void(TembrelMac*)> on_accept;
};

// The data segments `fd`'s connection has received.
uint32_t DataSegmentsIn(int fd) {
  tcp_info info{};
  socklen_t length = sizeof(info);
  EXPECT_EQ(0, getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length));
  return info.tcpi_data_segs_in;
}

// A blocking client connected to a listening TembrelMac on 127.0.0.1.
class TembrelMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = cf::RunLoop::Current();
    listener_ = std::make_unique<TembrelMac>(&recorder_);
    Error* error = nullptr;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide;
    // LocalPort() then tells which one to dial.
    ASSERT_TRUE(listener_->AcceptOnPort(0, &error));
    ASSERT_EQ(nullptr, error);
    port_ = listener_->LocalPort();
    ASSERT_NE(0, port_);
  }
  void TearDown() override {
    if (client_ >= 0)
      ::close(client_);
    recorder_.accepted.reset();
    listener_.reset();
    // Current() gives the same loop to the next test on this thread, so a manual clock, which
    // lives only inside one test body, must not stay installed.
    loop_->SetClock(nullptr);
  }

  // Connects the client, without waiting for the host.
  void Dial(int family = AF_INET) {
    client_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const cf::SocketAddress address = cf::LoopbackAddress(family, port_);
    // The kernel completes the handshake from the listen queue, so this blocking connect returns
    // although the host, on the same thread, has not accepted yet.
    ASSERT_EQ(0, ::connect(client_, address.get(), address.length));
  }
  void Connect(int family = AF_INET) {
    Dial(family);
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      return recorder_.Has("did-connect 127.0.0.1") ||
             recorder_.Has("did-connect ::1");
    }));
  }
  void Send(size_t bytes) {
    std::vector<char> data(bytes, 'x');
    ASSERT_EQ(static_cast<ssize_t>(bytes),
              ::send(client_, data.data(), bytes, 0));
  }
  size_t Receive(size_t bytes) { return ReceiveBytes(bytes).size(); }
  // Collects up to the given number of bytes, fewer if the stream ends first: asked for 300 after
  // 200 bytes and a close, it returns 200.
  std::vector<char> ReceiveBytes(size_t bytes) {
    std::vector<char> data(bytes);
    size_t got = 0;
    while (got < bytes) {
      // The host writes from this same thread, so each round gives the loop a turn with zero wait
      // before trying a non-blocking recv. A blocking recv would stop the host from sending the
      // very bytes it waits for.
      loop_->RunInMode(cf::kDefaultMode, 0, false);
      const ssize_t n =
          ::recv(client_, data.data() + got, bytes - got, MSG_DONTWAIT);
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == 0)
        break;
    }
    data.resize(got);
    return data;
  }
  void Settle() { cf::RunPendingPasses(loop_); }

  cf::RunLoop* loop_ = nullptr;
  Recorder recorder_;
  std::unique_ptr<TembrelMac> listener_;
  unsigned short port_ = 0;
  // -1 means no client. A test that closes the client itself sets this back, or TearDown would
  // close the descriptor a second time.
  int client_ = -1;
};

TEST_F(TembrelMacTest, OneConnectionFromAcceptToThePeersClose) {
  Connect();
  ASSERT_EQ((std::vector<std::string>{"accept", "will-connect",
                                      "did-connect 127.0.0.1"}),
            recorder_.events);
  TembrelMac* sock = recorder_.accepted.get();
  EXPECT_EQ(port_, sock->LocalPort());
  EXPECT_TRUE(sock->isConnected());
  EXPECT_TRUE(sock->unreadData().empty());

  // 600 waiting bytes complete one read.
  Send(600);
  Settle();
  // Reads name no length: read 7 takes whatever is waiting, all 600 bytes, and read 8 stays
  // pending because nothing is left for it.
  sock->ReadDataWithTimeout(-1, 7);
  sock->ReadDataWithTimeout(-1, 8);
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return recorder_.Has("read 7 600"); }));

  // A large write goes out whole, in one segment, with one callback.
  const uint32_t segments = DataSegmentsIn(client_);
  // 10000 bytes fit in one segment on loopback, whose default MTU is 65536, so a rise of more than
  // one would mean the write was split.
  sock->WriteDataWithTimeout(std::vector<signed char>(10000, 'y'), -1, 3);
  EXPECT_EQ(10000u, Receive(10000));
  EXPECT_EQ(segments + 1, DataSegmentsIn(client_));
  Settle();
  EXPECT_EQ(1, std::count(recorder_.events.begin(), recorder_.events.end(),
                          "write 3"));

  ::close(client_);
  client_ = -1;
  ASSERT_TRUE(
      cf::RunUntil(loop_, [&] { return recorder_.Has("did-disconnect"); }));
  const std::vector<std::string> tail(recorder_.events.end() - 2,
                                      recorder_.events.end());
  EXPECT_EQ(
      (std::vector<std::string>{"will-disconnect null", "did-disconnect"}),
      tail);
  // The second read never completed.
  EXPECT_FALSE(recorder_.Has("read 8 0"));
}

TEST_F(TembrelMacTest, ListensOnBothFamiliesOnOnePort) {
  Connect(AF_INET6);
  EXPECT_TRUE(recorder_.Has("did-connect ::1"));
  EXPECT_TRUE(recorder_.accepted->isIPv6());
}

TEST_F(TembrelMacTest, ADelegateThatOverridesNothingRefusesConnections) {
  // Overrides only the accept callback, which it needs to take ownership of the socket;
  // onSocketWillConnect keeps the base class's answer, and that answer turns the connection down.
  class Taker : public TembrelBase::Delegate {
   public:
    void onSocketDidAcceptNewSocket(TembrelBase*, TembrelBase* s) override {
      taken.reset(s);
    }
    std::unique_ptr<TembrelBase> taken;
  } taker;
  listener_->SetDelegate(&taker);
  Dial();
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return taker.taken != nullptr; }));
  Settle();
  // Closed at once: the peer sees the end of the stream.
  char byte;
  EXPECT_EQ(0, ::recv(client_, &byte, 1, 0));
  EXPECT_FALSE(static_cast<TembrelMac*>(taker.taken.get())->isConnected());
  // taker is a local and dies at the end of this test, before TearDown destroys the listener, so
  // the listener must not keep pointing at it.
  listener_->SetDelegate(&recorder_);
}

TEST_F(TembrelMacTest, TimeoutAnswers) {
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  Connect();
  TembrelMac* sock = recorder_.accepted.get();

  // 2 extends by 2 seconds; 0 abandons silently and serves the next read;
  // the inherited -1 closes with the read time-out error.
  recorder_.answers = {2, 0};
  // Read 1 times out at second 1 and is given 2 more; at second 3 it has waited 3 in all and is
  // abandoned. Read 2 starts then with its own limit of 1 and times out at second 4, when the
  // answers are used up and -1 closes the connection with 1/4.
  sock->ReadDataWithTimeout(1, 1);
  sock->ReadDataWithTimeout(1, 2);
  Settle();
  // Stepping one second at a time with a Settle in between lets each time-out be answered and the
  // next timer be set before time moves on. One jump of six seconds could blur the elapsed values.
  for (int second = 0; second < 6; ++second) {
    clock.Advance(cf::Seconds(1));
    Settle();
  }
  std::vector<std::string> timeouts;
  for (const std::string& event : recorder_.events) {
    if (event.rfind("read-timeout", 0) == 0 ||
        event.rfind("will-disconnect", 0) == 0)
      timeouts.push_back(event);
  }
  EXPECT_EQ(
      (std::vector<std::string>{"read-timeout 1 1", "read-timeout 1 3",
                                "read-timeout 2 1", "will-disconnect 1/4"}),
      timeouts);
  EXPECT_TRUE(recorder_.Has("did-disconnect"));
}

TEST_F(TembrelMacTest, WriteTimeoutCloses) {
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  // The client never reads, so a large write stalls once the buffers fill.
  sock->WriteDataWithTimeout(std::vector<signed char>(64 << 20, 'z'), 2, 9);
  Settle();
  clock.Advance(cf::Seconds(2));
  Settle();
  EXPECT_TRUE(recorder_.Has("write-timeout 9 2"));
  EXPECT_TRUE(recorder_.Has("will-disconnect 1/5"));
  EXPECT_FALSE(recorder_.Has("write 9"));
}

TEST_F(TembrelMacTest, WriteTimeoutAnsweredWithZeroAbandonsTheWrite) {
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  recorder_.answers = {0};
  sock->WriteDataWithTimeout(std::vector<signed char>(64 << 20, 'z'), 2, 9);
  Settle();
  long tag = 0, done = 0, total = 0;
  // Progress is the sent share of the current write: done lies strictly between 0 and 67108864
  // because the buffers took some bytes and the client reads none. With no read queued, the read
  // side has no share to give and returns NaN.
  const float progress = sock->progressOfWriteReturningTag(&tag, &done, &total);
  EXPECT_EQ(9, tag);
  EXPECT_EQ(64 << 20, total);
  EXPECT_GT(done, 0);
  EXPECT_LT(done, total);
  EXPECT_FLOAT_EQ(static_cast<float>(done) / total, progress);
  EXPECT_TRUE(
      std::isnan(sock->progressOfReadReturningTag(&tag, &done, &total)));

  clock.Advance(cf::Seconds(2));
  Settle();
  EXPECT_TRUE(recorder_.Has("write-timeout 9 2"));
  EXPECT_FALSE(recorder_.Has("write 9"));
  EXPECT_FALSE(recorder_.Has("did-disconnect"));
  EXPECT_TRUE(sock->isConnected());
  // Abandoning leaves the connection up but clears the current write, so its progress is NaN as
  // well.
  EXPECT_TRUE(
      std::isnan(sock->progressOfWriteReturningTag(&tag, &done, &total)));
}

TEST_F(TembrelMacTest, UnreadDataIsOfferedWhenClosingWithAnError) {
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  // Nobody reads the 100 bytes; a write that times out closes with an error.
  Send(100);
  Settle();
  // The bytes have arrived, but unreadData() gives nothing while the connection stands; they come
  // out inside will-disconnect, where the recorder copies them.
  EXPECT_TRUE(sock->unreadData().empty());
  sock->WriteDataWithTimeout(std::vector<signed char>(64 << 20, 'z'), 2, 9);
  Settle();
  clock.Advance(cf::Seconds(2));
  Settle();
  ASSERT_TRUE(recorder_.Has("will-disconnect 1/5"));
  EXPECT_EQ(std::vector<signed char>(100, 'x'), recorder_.unread);
}

TEST_F(TembrelMacTest, DisconnectAfterReading) {
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  // Queued before the disconnect request, so the socket must serve it first: nothing closes until
  // the ten bytes below complete it and empty the read queue.
  sock->ReadDataWithTimeout(-1, 1);
  sock->disconnectAfterReading();
  // Reads queued afterwards are refused.
  sock->ReadDataWithTimeout(-1, 2);
  Settle();
  EXPECT_FALSE(recorder_.Has("did-disconnect"));
  Send(10);
  ASSERT_TRUE(
      cf::RunUntil(loop_, [&] { return recorder_.Has("did-disconnect"); }));
  // A planned close, not an error: no will-disconnect.
  const std::vector<std::string> tail(recorder_.events.end() - 2,
                                      recorder_.events.end());
  EXPECT_EQ((std::vector<std::string>{"read 1 10", "did-disconnect"}), tail);
  EXPECT_FALSE(recorder_.Has("read 2 0"));
}

TEST_F(TembrelMacTest, DisconnectAfterWriting) {
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  // Both writes are queued before the request and go out in order; the read and the write queued
  // after it are refused, so tags 5 and 3 do not show up.
  sock->WriteDataWithTimeout(std::vector<signed char>(100, 'a'), -1, 1);
  sock->WriteDataWithTimeout(std::vector<signed char>(100, 'b'), -1, 2);
  sock->DisconnectAfterWriting();
  sock->ReadDataWithTimeout(-1, 5);
  sock->WriteDataWithTimeout(std::vector<signed char>(1, 'c'), -1, 3);
  ASSERT_TRUE(
      cf::RunUntil(loop_, [&] { return recorder_.Has("did-disconnect"); }));
  const std::vector<std::string> tail(recorder_.events.end() - 3,
                                      recorder_.events.end());
  EXPECT_EQ((std::vector<std::string>{"write 1", "write 2", "did-disconnect"}),
            tail);
  EXPECT_EQ(200u, Receive(300));
}

TEST_F(TembrelMacTest, RepeatedDisconnectAfterWritingClosesOnce) {
  Connect();
  recorder_.delete_on_disconnect = true;
  TembrelMac* sock = recorder_.accepted.get();
  sock->DisconnectAfterWriting();
  // The second request must not lead to a second close, since the first one destroys the socket
  // and a later one would reach a deleted object.
  sock->DisconnectAfterWriting();
  // Deleting the socket inside its own did-disconnect is safe.
  Settle();
  EXPECT_EQ(nullptr, recorder_.accepted);
  EXPECT_EQ(1, std::count(recorder_.events.begin(), recorder_.events.end(),
                          "did-disconnect"));
}

TEST_F(TembrelMacTest, SettingTheModesItHasIsANoOp) {
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  Send(600);
  Settle();
  sock->ReadDataWithTimeout(-1, 7);
  // The 600 bytes are already waiting, so a call that served the queue on the spot would add "read
  // 7 600" before this count is compared.
  const size_t before = recorder_.events.size();
  ASSERT_TRUE(sock->setRunLoopModes(sock->runLoopModes()));
  // The queued read is served on a later pass, not inside the call.
  EXPECT_EQ(before, recorder_.events.size());
  Settle();
  EXPECT_TRUE(recorder_.Has("read 7 600"));
}

TEST_F(TembrelMacTest, AFloodIsReadInBoundedPasses) {
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  constexpr size_t kTotal = 16 << 20;
  // A peer that writes as fast as the host takes the bytes.
  std::thread flood([fd = client_] {
    const std::vector<char> chunk(1 << 20, 'f');
    for (size_t sent = 0; sent < kTotal;) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), 0);
      if (n <= 0)
        return;
      sent += static_cast<size_t>(n);
    }
  });
  int reads = 0;
  bool progressing = true;
  // One read is queued at a time, each with a fresh tag, so waiting for last_read_tag == reads
  // means waiting for exactly that read. If RunUntil gives up, the loop ends and the size check
  // below fails.
  while (progressing && recorder_.read_bytes.size() < kTotal) {
    sock->ReadDataWithTimeout(-1, ++reads);
    progressing =
        cf::RunUntil(loop_, [&] { return recorder_.last_read_tag == reads; });
  }
  flood.join();
  EXPECT_EQ(kTotal, recorder_.read_bytes.size());
  EXPECT_EQ(kTotal,
            static_cast<size_t>(std::count(recorder_.read_bytes.begin(),
                                           recorder_.read_bytes.end(), 'f')));
  EXPECT_LE(recorder_.largest_read, kMaxReadPerPass);
}

TEST_F(TembrelMacTest, RealTimeWritesBeyondTheBoundAreDroppedOldestFirst) {
  Connect();
  TembrelMac* sock = recorder_.accepted.get();
  // The client does not read yet, so this write stays current.
  constexpr size_t kStuck = 16 << 20;
  sock->WriteDataWithTimeout(std::vector<signed char>(kStuck, 'a'), -1, 1);
  Settle();
  constexpr int kRealTime = 30;
  constexpr size_t kMaxWaiting = 10;
  for (int i = 0; i < kRealTime; ++i) {
    // Tags run from 100 to 129. Each new write past ten waiting ones pushes out the oldest waiting
    // one, so after 30 calls numbers 0 to 19 are gone and 20 to 29, tags 120 to 129, remain.
    sock->WriteRealTimeData(std::vector<signed char>(100, i), kMaxWaiting,
                            100 + i);
    // Other writes are never dropped, wherever they are in the queue.
    if (i == 5)
      sock->WriteDataWithTimeout(std::vector<signed char>(100, '#'), -1, 2);
  }
  // The '#' write was queued after number 5, behind writes that are later dropped, so it follows
  // the 'a' bytes directly and comes before the ten survivors: 16777216 + 100 + 1000 bytes.
  std::vector<char> expected(kStuck, 'a');
  expected.insert(expected.end(), 100, '#');
  for (int i = kRealTime - static_cast<int>(kMaxWaiting); i < kRealTime; ++i)
    expected.insert(expected.end(), 100, static_cast<char>(i));
  EXPECT_EQ(expected, ReceiveBytes(expected.size()));
  Settle();
  EXPECT_TRUE(recorder_.Has("write 2"));
  EXPECT_TRUE(recorder_.Has("write 129"));
  // 119 belongs to number 19, the newest dropped write; a dropped write gets no callback.
  EXPECT_FALSE(recorder_.Has("write 119"));
}

// A delegate that deletes the socket as it hears of the disconnect asked for
// after reading, wherever the socket then finds its read queue empty.
TEST_F(TembrelMacTest, DeletedInsideDidDisconnectAfterReading) {
  const std::function<void(TembrelMac*)> kCases[] = {
      // Asked for before the streams open: the open ends the connection.
      [](TembrelMac* sock) { sock->disconnectAfterReading(); },
      // Asked for, then the modes change before the disconnect runs.
      nullptr,
  };
  for (const auto& on_accept : kCases) {
    SCOPED_TRACE(on_accept ? "at accept" : "at a change of modes");
    // Has() searches the whole log, so lines from the previous round would end the wait below at
    // once.
    recorder_.events.clear();
    recorder_.delete_on_disconnect = true;
    recorder_.on_accept = on_accept;
    Dial();
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      return recorder_.Has("did-connect 127.0.0.1") ||
             recorder_.Has("did-disconnect");
    }));
    if (!on_accept) {
      TembrelMac* sock = recorder_.accepted.get();
      sock->disconnectAfterReading();
      // The read queue is empty, so the disconnect is already due when the modes change. The
      // socket may be gone after this call, and sock is not touched again.
      sock->setRunLoopModes({cf::kDefaultMode, "other"});
    }
    Settle();
    EXPECT_EQ(nullptr, recorder_.accepted);
    EXPECT_EQ(1, std::count(recorder_.events.begin(), recorder_.events.end(),
                            "did-disconnect"));
    ::close(client_);
    client_ = -1;
  }
}

// In a child process whose descriptors run out: the listener pauses
// instead of spinning, and accepts again once a descriptor is free.
TEST(TembrelMacAcceptTest, BacksOffWhileOutOfDescriptors) {
  // The child sends two messages through this pipe: first the port it listens on, then two counts,
  // the loop passes made while out of descriptors and the connections accepted.
  int report[2];
  ASSERT_EQ(0, ::pipe(report));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    // A thread of its own, so that the child's run loop shares nothing
    // with the parent's.
    std::thread([out = report[1]] {
      class Keeper : public TembrelBase::Delegate {
       public:
        void onSocketDidAcceptNewSocket(TembrelBase*,
                                        TembrelBase* sock) override {
          kept.emplace_back(sock);
        }
        bool onSocketWillConnect(TembrelBase*) override { return true; }
        std::vector<std::unique_ptr<TembrelBase>> kept;
      } keeper;
      cf::RunLoop* loop = cf::RunLoop::Current();
      TembrelMac listener(&keeper);
      unsigned short port = 0;
      if (listener.AcceptOnPort(0, nullptr))
        port = listener.LocalPort();
      // One connection first, so that the sanitizers, which need a
      // descriptor to look a type up the first time, have seen every type.
      const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const cf::SocketAddress address = cf::LoopbackAddress(AF_INET, port);
      ::connect(own, address.get(), address.length);
      for (int i = 0; i < 50 && keeper.kept.empty(); ++i)
        loop->RunInMode(cf::kDefaultMode, 0.1, true);
      bool fired = false;
      cf::RunLoopTimer timer(loop, loop->Now(), cf::Duration::zero(),
                             [&fired] { fired = true; });
      timer.Add({cf::kDefaultMode});
      while (!fired)
        loop->RunInMode(cf::kDefaultMode, 0.1, true);
      LOG(INFO) << "Running out of descriptors";
      (void)!::write(out, &port, sizeof(port));
      // dup takes the lowest free number, so all below spare are in use. With the limit at spare +
      // 1 no further descriptor can be opened: if spare is 9, the limit is 10 and 0 to 9 are
      // taken.
      const int spare = ::dup(0);
      // The spare one is the last the child may have.
      const rlimit limit = {static_cast<rlim_t>(spare) + 1,
                            static_cast<rlim_t>(spare) + 1};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      // The parent connects now; the pass that sees it cannot accept.
      loop->RunInMode(cf::kDefaultMode, 0.3, false);
      // Counted over one second after the failed accept, so the number shows how often the loop
      // wakes while the connection waits in the listen queue.
      const uint64_t before = loop->pass_count();
      loop->RunInMode(cf::kDefaultMode, 1.0, false);
      const uint64_t passes = loop->pass_count() - before;
      ::close(spare);
      for (int i = 0; i < 50 && keeper.kept.size() < 2; ++i)
        loop->RunInMode(cf::kDefaultMode, 0.1, true);
      const uint64_t result[] = {passes, keeper.kept.size()};
      (void)!::write(out, result, sizeof(result));
    }).join();
    ::_exit(0);
  }
  ::close(report[1]);
  unsigned short port = 0;
  // The parent has closed its own copy of the write end, so a child that dies early makes this
  // read return short and fail the test instead of blocking it.
  ASSERT_EQ(static_cast<ssize_t>(sizeof(port)),
            ::read(report[0], &port, sizeof(port)));
  ASSERT_NE(0, port);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress address = cf::LoopbackAddress(AF_INET, port);
  ASSERT_EQ(0, ::connect(client, address.get(), address.length));
  uint64_t result[2] = {};
  ASSERT_EQ(static_cast<ssize_t>(sizeof(result)),
            ::read(report[0], result, sizeof(result)));
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(client);
  ::close(report[0]);
  // A listener that spins makes hundreds of thousands of passes a second.
  EXPECT_LT(result[0], 100u);
  // The child's own first connection and the parent's.
  EXPECT_EQ(2u, result[1]);
}

TEST_F(TembrelMacTest, EdgeCasesOfTheInterface) {
  const cf::ModeList modes = {cf::kDefaultMode, "other"};
  ASSERT_TRUE(listener_->setRunLoopModes(modes));
  EXPECT_FALSE(listener_->setRunLoopModes({}));
  EXPECT_EQ(modes, listener_->runLoopModes());

  TembrelMac idle(&recorder_);
  EXPECT_EQ("", idle.RemoteHost());
  EXPECT_EQ(0, idle.RemotePort());
  // Writing nothing queues nothing.
  idle.WriteDataWithTimeout({}, -1, 1);
  EXPECT_TRUE(idle.canSafelySetDelegate());

  // The caller owns the returned errors, hence the unique_ptr. Domain 1 carries the given code
  // unchanged; domain 0 marks a plain errno value.
  std::unique_ptr<Error> connect_error(idle.getConnectErrorWithCode(61));
  EXPECT_EQ(1, connect_error->domain);
  EXPECT_EQ(61, connect_error->code);
  EXPECT_EQ("General CFSocket error while connect", connect_error->description);
  // getErrnoError() takes its code from errno at the time of the call, so errno is set right
  // before it.
  errno = ECONNREFUSED;
  std::unique_ptr<Error> errno_error(idle.getErrnoError());
  EXPECT_EQ(0, errno_error->domain);
  EXPECT_EQ(ECONNREFUSED, errno_error->code);
  EXPECT_EQ(std::strerror(ECONNREFUSED), errno_error->description);
}

}  // namespace
}  // namespace transport
