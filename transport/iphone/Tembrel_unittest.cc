/*
 * Runs the phone's socket over real loopback connections and checks the exact order of its
 * delegate's callbacks. The fixture keeps a listening socket and a plain blocking client
 * descriptor. The listener's accepted end lands in the recorder, which writes each callback it
 * overrides as one line of text. A typical test connects, queues reads or writes on the accepted
 * end, sends bytes, spins the run loop until a condition holds, and compares the lines. Time-outs
 * run on a manual clock, thread affinity is tested with a second run loop, and secure connections
 * use a certificate made on the spot.
 */
#include "transport/iphone/Tembrel.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/localized/localized.h"

namespace phone {
namespace {

std::string Text(const Tembrel::Data& data) {
  return std::string(data.begin(), data.end());
}

// Records every callback as a line and keeps the sockets it is handed.
class Recorder : public Tembrel::Delegate {
 public:
  void onSocketDidAcceptNewSocket(
      Tembrel*,
      const std::shared_ptr<Tembrel>& sock) override {
    events.push_back("accept");
    // Without this reference the new socket would be closed as soon as the accept has been
    // handled. A later accept replaces it, which lets go of the earlier socket.
    accepted = sock;
  }
  bool onSocketWillConnect(Tembrel*) override {
    events.push_back("will-connect");
    return true;
  }
  void onSocketDidConnectToHostPort(Tembrel*,
                                    const std::string& host,
                                    uint16_t) override {
    events.push_back("did-connect " + host);
  }
  void onSocketDidReadDataWithTag(Tembrel*,
                                  Tembrel::Data& data,
                                  long tag) override {
    // The text is copied out of `data` before the socket can be released below, because the buffer
    // belongs to the read.
    events.push_back("read " + std::to_string(tag) + " " + Text(data));
    // When this is the last reference, the socket goes away while its own callback is still
    // running.
    if (release_on_read)
      accepted.reset();
  }
  void onSocketDidReadPartialDataOfLength(Tembrel*,
                                          size_t length,
                                          long tag) override {
    events.push_back("partial " + std::to_string(tag) + " " +
                     std::to_string(length));
  }
  void onSocketDidWriteDataWithTag(Tembrel*, long tag) override {
    events.push_back("write " + std::to_string(tag));
  }
  double onSocketShouldTimeoutReadWithTag(Tembrel*,
                                          long tag,
                                          double elapsed,
                                          size_t) override {
    // std::to_string writes six decimals, so 0.5 becomes "0.500000" and is cut to "0.5". Three
    // characters are enough only for values below ten seconds.
    events.push_back("read-timeout " + std::to_string(tag) + " " +
                     std::to_string(elapsed).substr(0, 3));
    // Each time-out uses up one scripted answer from the front. Once they run out the answer is 0,
    // the same as the delegate's default, and the operation is abandoned.
    double answer = answers.empty() ? 0 : answers.front();
    if (!answers.empty())
      answers.erase(answers.begin());
    return answer;
  }
  void onSocketWillDisconnectWithError(Tembrel*,
                                       const TembrelError* error) override {
    // An error without a text still leaves the blank after its code, so the lines expected for
    // such errors end in a space. A null error is the peer's orderly close.
    events.push_back(error ? "will-disconnect " + error->domain + "/" +
                                 std::to_string(error->code) + " " +
                                 error->description
                           : "will-disconnect null");
  }
  void onSocketDidDisconnect(Tembrel*) override {
    events.push_back("did-disconnect");
  }
  void onSocketDidSecure(Tembrel*) override { events.push_back("secure"); }

  // Matches a whole line, not a prefix: "read 1" does not find "read 1 hello".
  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  std::vector<std::string> events;
  std::vector<double> answers;
  std::shared_ptr<Tembrel> accepted;
  bool release_on_read = false;
};

// A blocking client connected to a listening Tembrel on 127.0.0.1.
class TembrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = cf::RunLoop::Current();
    listener_ = Tembrel::Create(&recorder_);
    std::optional<TembrelError> error;
    // Port 0 lets the system pick a free port, which is read back below for the clients to use.
    ASSERT_TRUE(listener_->acceptOnInterface("localhost", 0, &error));
    ASSERT_FALSE(error);
    port_ = listener_->localPort();
    ASSERT_NE(0, port_);
  }
  void TearDown() override {
    if (client_ >= 0)
      ::close(client_);
    // The sockets are released while `recorder_` still exists, because closing them calls back
    // into it as their delegate.
    recorder_.accepted.reset();
    listener_.reset();
    // A manual clock is a local of the test that installed it, so the loop must not keep pointing
    // to it.
    loop_->SetClock(nullptr);
  }

  // `wait` for the accepted socket's did-connect on this loop.
  void Connect(bool wait = true) {
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const cf::SocketAddress address = cf::LoopbackAddress(AF_INET, port_);
    // The kernel completes the handshake for a listening socket by itself, so this blocking call
    // returns although the run loop on this same thread has not handled the accept yet.
    ASSERT_EQ(0, ::connect(client_, address.get(), address.length));
    if (!wait)
      return;
    // Only running the loop delivers the accept and the callbacks that follow it. The condition
    // needs `recorder_` to be the accepted socket's delegate; tests that use another delegate pass
    // false for `wait`.
    ASSERT_TRUE(cf::RunUntil(
        loop_, [&] { return recorder_.Has("did-connect 127.0.0.1"); }));
    // The lines of the connection itself are dropped, so a test compares only what its own
    // requests cause.
    recorder_.events.clear();
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::send(client_, bytes.data(), bytes.size(), 0));
  }
  // Lets queued work start before a test goes on, and gives surplus callbacks a chance to show up
  // before the events are compared.
  void Settle() { cf::RunPendingPasses(loop_); }

  cf::RunLoop* loop_ = nullptr;
  Recorder recorder_;
  std::shared_ptr<Tembrel> listener_;
  uint16_t port_ = 0;
  int client_ = -1;
};

// Both reads are queued before any byte is sent. In the second case "abc\r" gives 4 bytes and half
// a terminator, hence "partial 1 4"; the "\n" then completes 5 bytes, and "def" is left for the
// read of length 3. In the third case the maximum closes the socket, so the second read gets no
// callback.
TEST_F(TembrelTest, TerminatorAndLengthReads) {
  const struct {
    std::vector<std::string> arrivals;
    int max_length;
    std::vector<std::string> events;
  } kCases[] = {
      // One arrival: the bytes after the terminator wait for the next read.
      {{"abc\r\ndef"}, -1, {"read 1 abc\r\n", "read 2 def"}},
      // The terminator straddles two arrivals.
      {{"abc\r", "\ndef"}, -1, {"partial 1 4", "read 1 abc\r\n", "read 2 def"}},
      // Five bytes without the terminator reach the maximum.
      {{"abcdefg"},
       5,
       {"partial 1 5",
        "will-disconnect TembrelErrorDomain/3 Read operation reached set "
        "maximum length",
        "did-disconnect"}},
  };
  for (const auto& c : kCases) {
    Connect();
    Tembrel* sock = recorder_.accepted.get();
    sock->readDataToData(Tembrel::CRLFData(), -1, c.max_length, 1);
    sock->readDataToLength(3, -1, 2);
    Settle();
    for (const std::string& arrival : c.arrivals) {
      // Arrivals are sent one by one with the loop run in between. Sent back to back, TCP could
      // deliver them as one piece and the partial line would not appear.
      Send(arrival);
      ASSERT_TRUE(
          cf::RunUntil(loop_, [&] { return !recorder_.events.empty(); }));
      Settle();
    }
    EXPECT_EQ(c.events, recorder_.events) << c.arrivals[0];
    ::close(client_);
    // Marks the descriptor as closed, so that TearDown does not close the number a second time.
    client_ = -1;
    // Closing the accepted socket may add a line of its own; the next Connect() clears it along
    // with the connection's lines.
    recorder_.accepted.reset();
  }
}

TEST_F(TembrelTest, IgnoredRequests) {
  Connect();
  Tembrel* sock = recorder_.accepted.get();
  sock->readDataToLength(0, -1, 1);
  sock->readDataToData({}, -1, 2);
  // A maximum of 1 cannot hold the two bytes of CRLF, so the request is dropped instead of failing
  // later.
  sock->readDataToData(Tembrel::CRLFData(), -1, 1, 3);
  sock->writeData({}, -1, 4);
  EXPECT_TRUE(sock->canSafelySetDelegate());
  // A maximum as long as the terminator is accepted.
  sock->readDataToData(Tembrel::CRLFData(), -1, 2, 5);
  Send("\r\n");
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return !recorder_.events.empty(); }));
  // Reads are served one at a time and in order, so an earlier request that had been queued by
  // mistake would stand in front of read 5 and change this list.
  EXPECT_EQ(std::vector<std::string>{"read 5 \r\n"}, recorder_.events);
}

TEST_F(TembrelTest, WholeWritesAndWaitingBytes) {
  Connect();
  Tembrel* sock = recorder_.accepted.get();
  Send(std::string(600, 'x'));
  // The loop runs while no read is queued, so the read below has to pick up bytes that are already
  // waiting, without a fresh arrival to wake it.
  Settle();
  sock->readDataWithTimeout(-1, 7);
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return !recorder_.events.empty(); }));
  EXPECT_EQ("read 7 " + std::string(600, 'x'), recorder_.events[0]);

  Tembrel::Data data(10000);
  // Multiplying by 7 gives a pattern that repeats only every 256 bytes, so most lost or shifted
  // blocks would show. Values wrap into the signed range: index 19 gives 133, stored as -123.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<signed char>(i * 7);
  // Passing the vector by value copies it here, which keeps `data` for the comparison below.
  sock->writeData(data, -1, 3);
  Tembrel::Data received(data.size());
  size_t got = 0;
  while (got < received.size()) {
    // Writer and reader share this thread. One pass without waiting lets the socket write, then
    // MSG_DONTWAIT takes what has come; a blocking receive could wait for bytes that only this
    // loop can send.
    loop_->RunInMode(cf::kDefaultMode, 0, false);
    const ssize_t n = ::recv(client_, received.data() + got,
                             received.size() - got, MSG_DONTWAIT);
    // With nothing there yet recv returns -1, which must not be added to the count; the loop just
    // tries again.
    if (n > 0)
      got += static_cast<size_t>(n);
  }
  EXPECT_EQ(data, received);
  Settle();
  // However many pieces the 10000 bytes went out in, completion is reported once for the whole
  // write.
  EXPECT_EQ(1, std::count(recorder_.events.begin(), recorder_.events.end(),
                          "write 3"));
}

TEST_F(TembrelTest, ReleaseInsideDidReadData) {
  Connect();
  recorder_.release_on_read = true;
  // No local copy of the pointer is taken in this test, so the recorder's reference is the last
  // one and dropping it really destroys the socket. The second read is still queued then and must
  // not be answered.
  recorder_.accepted->readDataWithTimeout(-1, 1);
  recorder_.accepted->readDataWithTimeout(-1, 2);
  Send("hello");
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return !recorder_.accepted; }));
  Settle();
  // Going away closes the socket, which its delegate still hears of.
  EXPECT_EQ((std::vector<std::string>{"read 1 hello", "did-disconnect"}),
            recorder_.events);
}

TEST_F(TembrelTest, TimeoutAnswers) {
  cf::ManualClock clock;
  // Installed before connecting, so the accepted socket's time-outs are measured on the manual
  // clock and no real waiting is needed.
  loop_->SetClock(&clock);
  Connect();
  Tembrel* sock = recorder_.accepted.get();
  // 0.5 extends; 0 abandons and serves the next read; the third read's
  // -1 closes with the read time-out error, its text from the
  // application's "Tembrel" table.
  localized::SetTable("Tembrel",
                      {{"TembrelReadTimeoutError", "Reading took too long"}});
  recorder_.answers = {0.5, 0, -1};
  sock->readDataWithTimeout(0.5, 1);
  // Its time starts when it becomes the current read, not when it is queued: it first runs out at
  // 1.5 seconds on the clock, yet reports 0.5 elapsed.
  sock->readDataWithTimeout(0.5, 2);
  Settle();
  // At 0.5 the first read is extended, at 1.0 it is abandoned with 1.0 elapsed, and at 1.5 the
  // second read closes the socket. The fourth step shows that nothing follows the close.
  for (int i = 0; i < 4; ++i) {
    clock.Advance(cf::Seconds(0.5));
    Settle();
  }
  EXPECT_EQ(
      (std::vector<std::string>{
          "read-timeout 1 0.5", "read-timeout 1 1.0", "read-timeout 2 0.5",
          "will-disconnect TembrelErrorDomain/4 Reading took too long",
          "did-disconnect"}),
      recorder_.events);
  // The fixture does not reset this table, so the test empties it itself; other tests expect the
  // built-in texts.
  localized::SetTable("Tembrel", {});
}

TEST_F(TembrelTest, DelegateWithoutTimeoutMethodsAbandons) {
  cf::ManualClock clock;
  loop_->SetClock(&clock);
  // The base class itself, with nothing overridden, so its default answer of 0 is what decides the
  // time-out.
  Tembrel::Delegate plain;
  Connect();
  Tembrel* sock = recorder_.accepted.get();
  sock->setDelegate(&plain);
  sock->readDataWithTimeout(0.1, 1);
  sock->readDataWithTimeout(-1, 2);
  Settle();
  clock.Advance(cf::Seconds(0.1));
  Settle();
  // The recorder has to be back before the bytes are sent, to see read 2, and before `plain` goes
  // out of scope, because the socket lives on until TearDown.
  sock->setDelegate(&recorder_);
  Send("after");
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return !recorder_.events.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"read 2 after"}, recorder_.events);
}

TEST_F(TembrelTest, RefusedConnectReportsItsCode) {
  const cf::SocketAddress address = cf::RefusingLoopbackAddress();
  Recorder client;
  std::shared_ptr<Tembrel> sock = Tembrel::Create(&client);
  std::optional<TembrelError> error;
  // A refusal does not fail the call. The connection is only started here, and the outcome comes
  // through the delegate once the loop runs.
  ASSERT_TRUE(sock->connectToAddress(address, &error));
  ASSERT_TRUE(
      cf::RunUntil(loop_, [&] { return client.Has("did-disconnect"); }));
  EXPECT_EQ(
      (std::vector<std::string>{"will-connect",
                                "will-disconnect TembrelErrorDomain/" +
                                    std::to_string(ECONNREFUSED) +
                                    " General CFSocket error while connect",
                                "did-disconnect"}),
      client.events);
}

TEST_F(TembrelTest, ConnectToHost) {
  // The refused case goes through the streams, so it carries the POSIX domain and no text, unlike
  // connecting to an address, which reports the socket's own domain with a text.
  const struct {
    const char* host;
    uint16_t port;
    std::string failure;  // "" when connected
  } kCases[] = {
      {"localhost", port_, ""},
      {"127.0.0.1", port_, ""},
      {"127.0.0.1", cf::PortOf(cf::RefusingLoopbackAddress()),
       "will-disconnect NSPOSIXErrorDomain/" + std::to_string(ECONNREFUSED) +
           " "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    Recorder client;
    std::shared_ptr<Tembrel> sock = Tembrel::Create(&client);
    std::optional<TembrelError> error;
    ASSERT_TRUE(sock->connectToHost(c.host, c.port, &error));
    EXPECT_FALSE(error);
    ASSERT_TRUE(cf::RunUntil(loop_, [&] { return client.events.size() >= 2; }));
    if (c.failure.empty()) {
      EXPECT_EQ("will-connect", client.events[0]);
      // Only the start of the line is compared, because "localhost" may connect over IPv4 or IPv6
      // and the reported host differs.
      EXPECT_EQ(0u, client.events[1].find("did-connect "));
      EXPECT_EQ(port_, sock->connectedPort());
    } else {
      EXPECT_EQ((std::vector<std::string>{"will-connect", c.failure,
                                          "did-disconnect"}),
                client.events);
    }
    recorder_.accepted.reset();
  }
}

// A run loop running on a thread of its own.
class LoopThread {
 public:
  // The loop has to be fetched on the new thread, since Current() answers for the calling thread.
  // The constructor returns only after the pointer and the id are stored, so both accessors can
  // read them without the lock.
  LoopThread() {
    thread_ = std::thread([this] {
      cf::RunLoop* loop = cf::RunLoop::Current();
      {
        // The lock is held for these assignments only. Run() does not return until Stop(), so
        // holding it any longer would keep the constructor waiting for good.
        std::lock_guard<std::mutex> hold(lock_);
        loop_ = loop;
        id_ = std::this_thread::get_id();
      }
      ready_.notify_all();
      loop->Run();
    });
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is checked before sleeping, so a notification sent before this line is not
    // missed and a spurious wake-up does no harm.
    ready_.wait(hold, [this] { return loop_ != nullptr; });
  }
  ~LoopThread() {
    // Stop comes before join, because the thread ends only when Run() returns.
    loop_->Stop();
    thread_.join();
  }
  cf::RunLoop* loop() const { return loop_; }
  std::thread::id id() const { return id_; }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  cf::RunLoop* loop_ = nullptr;
  std::thread::id id_;
  std::thread thread_;
};

// Notes, under a lock, the events of sockets that run on another thread and
// the thread they came on.
class ThreadRecorder : public Tembrel::Delegate {
 public:
  explicit ThreadRecorder(cf::RunLoop* loop_for_new = nullptr)
      : loop_for_new_(loop_for_new) {}
  void onSocketDidAcceptNewSocket(
      Tembrel*,
      const std::shared_ptr<Tembrel>& sock) override {
    accepted = sock;
  }
  cf::RunLoop* onSocketWantsRunLoopForNewSocket(Tembrel*, Tembrel*) override {
    return loop_for_new_;
  }
  void onSocketDidConnectToHostPort(Tembrel* sock,
                                    const std::string&,
                                    uint16_t) override {
    Note("did-connect");
    // Queued from inside the callback, so the read is requested on the socket's own thread and the
    // test's thread need not touch the socket.
    sock->readDataWithTimeout(-1, 1);
  }
  void onSocketDidReadDataWithTag(Tembrel*,
                                  Tembrel::Data& data,
                                  long tag) override {
    Note("read " + std::to_string(tag) + " " + Text(data));
  }
  // Waits up to ten seconds for `event`; the thread it came on.
  std::optional<std::thread::id> Await(const std::string& event) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!noted_.wait_for(hold, std::chrono::seconds(10),
                         [&] { return threads_.count(event) > 0; }))
      return std::nullopt;
    return threads_[event];
  }

  std::shared_ptr<Tembrel> accepted;

 private:
  void Note(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    // An event that comes again overwrites the thread noted for it before.
    threads_[event] = std::this_thread::get_id();
    noted_.notify_all();
  }

  cf::RunLoop* const loop_for_new_;
  std::mutex lock_;
  std::condition_variable noted_;
  std::map<std::string, std::thread::id> threads_;
};

TEST_F(TembrelTest, RunsOnAnotherRunLoop) {
  // Declared first and so destroyed last: the loop's thread outlives the sockets and recorders
  // that are used on it.
  LoopThread other;

  // An open connection moved there, with a read under way.
  Connect();
  ThreadRecorder moved;
  std::shared_ptr<Tembrel> sock = recorder_.accepted;
  // Leaves `sock` as the only reference, so the release further down is the one that destroys the
  // socket.
  recorder_.accepted.reset();
  sock->setDelegate(&moved);
  sock->readDataWithTimeout(-1, 1);
  EXPECT_TRUE(sock->moveToRunLoop(other.loop()));
  Send("moved");
  EXPECT_EQ(other.id(), moved.Await("read 1 moved"));
  // A moved socket must be released on its own thread. Waiting for the release also keeps `moved`,
  // still its delegate, and the captured pointer alive until it is done.
  other.loop()->PostAndWait([&] { sock.reset(); });
  ::close(client_);
  client_ = -1;

  // A connection accepted onto it.
  ThreadRecorder chooser(other.loop());
  listener_->setDelegate(&chooser);
  // The accepted socket reports to `chooser`, so waiting for the recorder's did-connect line would
  // not succeed.
  Connect(false);
  // The listener stays on this loop, so the accept is handled here; only the new socket is set up
  // on the other one.
  ASSERT_TRUE(cf::RunUntil(loop_, [&] { return chooser.accepted != nullptr; }));
  EXPECT_EQ(other.id(), chooser.Await("did-connect"));
  Send("there");
  EXPECT_EQ(other.id(), chooser.Await("read 1 there"));
  other.loop()->PostAndWait([&] { chooser.accepted.reset(); });
  // `chooser` ends with this test while the listener lives until TearDown, so the listener must
  // stop pointing to it.
  listener_->setDelegate(&recorder_);
}

// `lonely` has no delegate, which already rules out both listening and connecting. The listener
// has one, but is in use, so a second accept or a connect raises too.
TEST_F(TembrelTest, MisuseRaises) {
  std::shared_ptr<Tembrel> lonely = Tembrel::Create();
  EXPECT_THROW(lonely->acceptOnPort(0, nullptr), TembrelException);
  EXPECT_THROW(
      lonely->connectToAddress(cf::LoopbackAddress(AF_INET, port_), nullptr),
      TembrelException);
  EXPECT_THROW(listener_->acceptOnPort(0, nullptr), TembrelException);
  try {
    listener_->connectToAddress(cf::LoopbackAddress(AF_INET, port_), nullptr);
    // Reached only when the call above did not throw.
    FAIL();
  } catch (const TembrelException& exception) {
    EXPECT_STREQ("TembrelException", exception.name());
    EXPECT_STREQ(
        "Attempting to connect while connected or accepting connections. "
        "Disconnect first.",
        exception.what());
  }
}

TEST_F(TembrelTest, ModesAndDescription) {
  EXPECT_EQ(cf::ModeList{cf::kDefaultMode}, listener_->runLoopModes());
  EXPECT_TRUE(listener_->setRunLoopModes(listener_->runLoopModes()));
  EXPECT_FALSE(listener_->setRunLoopModes({}));
  // Refusing the empty list must leave the previous modes in force.
  EXPECT_EQ(cf::ModeList{cf::kDefaultMode}, listener_->runLoopModes());

  const std::string described = listener_->description();
  // Listening on "localhost" opens an IPv4 and an IPv6 socket on one port, hence two local
  // addresses. The object's address varies from run to run, so only the start and the tail of the
  // line are compared.
  const std::string expected_tail =
      " local 127.0.0.1/::1 " + std::to_string(port_) +
      " remote / 0 has queued 0 reads 0 writes, no current read, no current "
      "write, read stream (nil) not open, write stream (nil) not open, not "
      "connected>";
  EXPECT_EQ(0u, described.find("<Tembrel 0x"));
  EXPECT_EQ(expected_tail,
            described.substr(described.size() - expected_tail.size()));
  EXPECT_NE(std::string::npos,
            Tembrel::Create()->description().find(" local nowhere remote "
                                                  "nowhere has queued"));
}

// A self-signed certificate for "localhost" and 127.0.0.1, made for one
// test, and its key, as PEM files in a folder of their own.
class TestCertificate {
 public:
  TestCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 version 3, the one that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting a minute in the past keeps the certificate valid if clocks differ slightly; it ends
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate its own root.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"),
          std::pair(NID_basic_constraints, "critical,CA:TRUE")}) {
      X509_EXTENSION* extension =
          X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      // The certificate takes a copy, so the extension is freed here as well.
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // The signature covers everything set above, so it has to come last.
    X509_sign(cert, key, EVP_sha256());
    certificate_file = dir_.path() + "/cert.pem";
    key_file = dir_.path() + "/key.pem";
    FILE* out = fopen(certificate_file.c_str(), "w");
    PEM_write_X509(out, cert);
    fclose(out);
    out = fopen(key_file.c_str(), "w");
    // Without a cipher the key is written unencrypted, and no passphrase is needed to load it.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  std::string certificate_file;
  std::string key_file;

 private:
  base::test::ScopedTestDir dir_;
};

TEST_F(TembrelTest, SecureConnection) {
  const TestCertificate certificate;
  cf::SSLSettings server;
  server.is_server = true;
  server.certificate_file = certificate.certificate_file;
  server.private_key_file = certificate.key_file;
  cf::SSLSettings accept_any;
  accept_any.validates_certificate_chain = false;
  cf::SSLSettings other_name;
  // The client then checks the certificate against this name, which is not among its names, so the
  // check fails although the root is trusted.
  other_name.peer_name = "other.example";
  const struct {
    const char* name;
    const char* trusted_roots;  // null: the system's
    cf::SSLSettings client;
    int failure;  // the certificate check's code; 0 when secured
  } kCases[] = {
      {"trusted", certificate.certificate_file.c_str(), {}, 0},
      {"untrusted", nullptr, {}, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {"another name", certificate.certificate_file.c_str(), other_name,
       X509_V_ERR_HOSTNAME_MISMATCH},
      {"accepting any on request", nullptr, accept_any, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // OpenSSL reads its default roots from the file this variable names. The setting lasts for one
    // case, so the trust of the first case does not carry over to "untrusted".
    base::test::ScopedEnvVar roots("SSL_CERT_FILE", c.trusted_roots);
    Recorder client;
    std::shared_ptr<Tembrel> sock = Tembrel::Create(&client);
    ASSERT_TRUE(
        sock->connectToAddress(cf::LoopbackAddress(AF_INET, port_), nullptr));
    // The accepted socket was dropped at the end of the previous round, so a pointer here belongs
    // to this connection. The client's two lines are will-connect and did-connect.
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      return recorder_.accepted && client.events.size() == 2;
    }));
    recorder_.events.clear();
    client.events.clear();
    recorder_.accepted->startTLS(server);
    sock->startTLS(c.client);
    // Queued after the start, so carried over the secure connection.
    sock->writeData({'p', 'i', 'n', 'g'}, -1, 1);
    recorder_.accepted->readDataToLength(4, -1, 2);
    sock->readDataWithTimeout(-1, 3);
    // Success and failure end the wait alike, so a refused certificate does not have to run into a
    // time-out.
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      return client.Has("did-disconnect") || recorder_.Has("read 2 ping");
    }));
    if (!c.failure) {
      recorder_.accepted->writeData({'p', 'o', 'n', 'g'}, -1, 4);
      ASSERT_TRUE(
          cf::RunUntil(loop_, [&] { return client.Has("read 3 pong"); }));
      // "secure" before "write 1" shows that the write queued after startTLS waited for the
      // handshake.
      EXPECT_EQ((std::vector<std::string>{"secure", "write 1", "read 3 pong"}),
                client.events);
      EXPECT_EQ("secure", recorder_.events[0]);
    } else {
      EXPECT_EQ((std::vector<std::string>{"will-disconnect "
                                          "kCFStreamErrorDomainSSL/" +
                                              std::to_string(c.failure) + " ",
                                          "did-disconnect"}),
                client.events);
      // The client gives up over the certificate before the handshake is complete, so the
      // accepting end must not report a secure connection either.
      EXPECT_FALSE(recorder_.Has("secure"));
    }
    recorder_.accepted.reset();
  }
}

TEST(TembrelErrorTest, StreamErrorsByDomain) {
  // Only {0, 0} means no error: {0, 5} still yields one, under the unlisted domain. Codes pass
  // through unchanged, and of the domains listed here only the name resolver's comes with a text.
  const struct {
    cf::StreamError error;
    const char* domain;  // null for none
    bool has_text;
  } kCases[] = {
      {{0, 0}, nullptr, false},
      {{0, 5}, "CFStreamError (unlisted domain)", false},
      {{cf::kStreamErrorDomainPOSIX, ECONNRESET}, kPOSIXErrorDomain, false},
      {{cf::kStreamErrorDomainMacOSStatus, -50},
       "NSOSStatusErrorDomain",
       false},
      {{cf::kStreamErrorDomainMach, 1}, "NSMachErrorDomain", false},
      {{cf::kStreamErrorDomainNetDB, EAI_NONAME},
       "kCFStreamErrorDomainNetDB",
       true},
      {{cf::kStreamErrorDomainSSL, 1}, "kCFStreamErrorDomainSSL", false},
      {{cf::kStreamErrorDomainSOCKS, 1}, "kCFStreamErrorDomainSOCKS", false},
      {{99, 1}, "CFStreamError (unlisted domain)", false},
  };
  for (const auto& c : kCases) {
    const std::optional<TembrelError> error = errorFromCFStreamError(c.error);
    ASSERT_EQ(c.domain != nullptr, error.has_value()) << c.error.domain;
    if (!error)
      continue;
    EXPECT_EQ(c.domain, error->domain);
    EXPECT_EQ(c.error.code, error->code);
    EXPECT_EQ(c.has_text, !error->description.empty()) << c.domain;
  }
}

}  // namespace
}  // namespace phone
