/*
 * Drives an AuthorizationTransport over a real loopback socket against a scripted host and
 * compares what its receivers are told as lists of short texts. The fixture holds the listener,
 * the phone's transport, a recorder and a manual clock that it installs in the run loop. A test
 * connects the phone, answers its handshake and then its authorisation request, and pumps the loop
 * until a condition holds. The order matters, since the host can speak only once Connect has taken
 * in the connection. Time-outs are reached by moving the clock, not by waiting.
 */
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"
#include "base/values.h"
#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/device/device.h"
#include "tests/peer/scripted_peer.h"
#include "transport/frame_format.h"
#include "transport/handshake.h"
#include "transport/protocol_encoder.h"
#include "transport/transport_constants.h"

namespace phone {
namespace {

using transport::test::PeerVersion;
using transport::test::ScriptedPeer;

// Records what a receiver is told, as short texts.
class Recorder : public TransportDelegate {
 public:
  // The id is what msgid() answers. With one, the recorder hears the packet and written reports of
  // that channel; without one it hears only the events of the connection, as ReceiversAndChannels
  // checks.
  explicit Recorder(std::optional<uint32_t> id = std::nullopt) : id_(id) {}

  void transportWillConnect(BaseTransport*) override {
    events.push_back("will-connect");
  }
  void transportDidConnect(BaseTransport*) override {
    events.push_back("did-connect");
  }
  void transportDidDisconnect(BaseTransport*) override {
    events.push_back("did-disconnect");
  }
  void connectFailedWithCode(int code) override {
    events.push_back("failed " + std::to_string(code));
  }
  void connectionErrorWithCode(int code) override {
    events.push_back("error " + std::to_string(code));
  }
  void packetReceivedWithID(const std::vector<signed char>& data,
                            uint32_t id) override {
    // Only the size is kept, not the bytes: {4, 5} on channel 91001 becomes "packet 91001 2".
    events.push_back("packet " + std::to_string(id) + " " +
                     std::to_string(data.size()));
  }
  void packetWrittenWithID(uint32_t id, long tag) override {
    events.push_back("written " + std::to_string(id) + " " +
                     std::to_string(tag));
  }
  std::optional<uint32_t> msgid() const override { return id_; }
  void authorizationWillBegin() override { events.push_back("auth-begin"); }

  std::vector<std::string> events;

 private:
  std::optional<uint32_t> id_;
};

// The host's side: a listener on 127.0.0.1 and the scripted connection the
// phone made to it, on a manual clock.
class PhoneTransportTest : public ::testing::Test {
 protected:
  // The manual clock goes in first, so that no timer of the transport is ever started on another
  // clock.
  void SetUp() override {
    loop_ = cf::RunLoop::Current();
    loop_->SetClock(&clock_);
    // Non-blocking, because RunUntil accepts on the same thread that runs the phone; a blocking
    // accept would stop both sides.
    listener_ =
        ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Port 0 lets the system pick a free port, which getsockname reads back below once the socket
    // is bound.
    cf::SocketAddress address = cf::LoopbackAddress(AF_INET, 0);
    ASSERT_EQ(0, ::bind(listener_, address.get(), address.length));
    ASSERT_EQ(0, ::listen(listener_, 4));
    // getsockname takes the room available in the length and writes the used size back, so the
    // length is first reset to the whole storage.
    address.length = sizeof(address.storage);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address.storage),
                  &address.length);
    port_ = cf::PortOf(address);
    transport_.registerReceiver(&recorder_);
  }
  void TearDown() override {
    // The recorder leaves first and so does not hear of the disconnect that follows. The loop
    // gives up the clock at the end, since clock_ is a member and dies with the fixture.
    transport_.unregisterReceiver(&recorder_);
    transport_.disconnect();
    host_.reset();
    ::close(listener_);
    loop_->SetClock(nullptr);
  }

 public:
  // Connects the phone and waits for its handshake at the host.
  void Connect() {
    // Dropping the earlier host end makes RunUntil accept the new connection. If it stayed, its
    // old handshake would satisfy the wait below at once.
    host_.reset();
    transport_.connectToAddress(htonl(INADDR_LOOPBACK), port_);
    ASSERT_TRUE(RunUntil([&] { return Received(3) > 0; }));
  }
  // Runs the phone until `done`, taking in what the host received.
  bool RunUntil(const std::function<bool()>& done) {
    // Each pass accepts if there is no host yet, then polls it, then asks `done`, so the condition
    // sees what arrived in that same pass.
    return cf::RunUntil(loop_, [&] {
      if (!host_)
        host_ = transport::test::AcceptPeer(listener_);
      if (host_)
        host_->Poll();
      return done();
    });
  }
  // Lets whatever is in flight happen.
  void Settle() {
    // The host reads between two rounds of passes, which gives the phone another turn after the
    // host has had its own.
    cf::RunPendingPasses(loop_);
    if (host_)
      host_->Poll();
    cf::RunPendingPasses(loop_);
  }
  // Settling after the step lets a timer that has just come due fire before the caller goes on.
  void Advance(double seconds) {
    clock_.Advance(cf::Seconds(seconds));
    Settle();
  }
  size_t Received(unsigned int id) const {
    size_t count = 0;
    for (const ScriptedPeer::Message& message : host_->received())
      count += message.id == id;
    return count;
  }
  // Builds the payload from five words, the application id and the four version words, followed by
  // the information dictionary. The block is added whatever the version, so whether the phone uses
  // it is the phone's own choice.
  static std::vector<signed char> HostHandshake(
      uint32_t app_id,
      const transport::VersionWords& version) {
    std::unique_ptr<DictionaryValue> info =
        transport::CreateHandshakeInfo(app_id, version, "Linux", "6.1");
    return transport::EncodeHandshake(
        {app_id, version[0], version[1], version[2], version[3]}, info.get());
  }
  // The defaults are a handshake that the phone accepts; a test passes only what it wants to
  // differ.
  void Reply(
      uint32_t app_id = LUMORA_APP_ID,
      const transport::VersionWords& version = PeerVersion(2, 0, 1, 17)) {
    host_->SendMessage(transport::kTransportMsgHandshake,
                       HostHandshake(app_id, version));
  }
  // The payload is the reason as a single word, with no information block after it.
  void Notice(uint32_t reason) {
    host_->SendMessage(transport::kTransportMsgDisconnect,
                       transport::EncodeHandshake({reason}, nullptr));
  }
  void AwaitRequest() {
    ASSERT_TRUE(
        RunUntil([&] { return Received(transport::kAuthComponentID) > 0; }));
  }
  // With no value the message goes out with its type but without the field, which the phone must
  // treat as a rejection.
  void Result(std::optional<unsigned int> value) {
    component::MessageParser result(2);
    if (value)
      component::AuthResponseParser::Write(&result, *value);
    host_->SendMessage(transport::kAuthComponentID,
                       component::MessageBytes(result));
  }
  // The whole way to the connected state.
  void Accepted() {
    Connect();
    Reply();
    AwaitRequest();
    Result(1);
    // Sending the result is not enough: the state changes only when the phone has read it on a
    // later pass.
    ASSERT_TRUE(RunUntil(
        [&] { return transport_.state() == kTransportStateConnected; }));
  }

  cf::RunLoop* loop_ = nullptr;
  cf::ManualClock clock_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::unique_ptr<ScriptedPeer> host_;
  // Members die in reverse order, so the recorder below goes before the transport. TearDown
  // therefore has to unregister it.
  AuthorizationTransport transport_{LUMORA_APP_ID};
  Recorder recorder_;
};

// Every case runs on the same transport and must leave it disconnected with no host, so that the
// next one starts afresh.
TEST_F(PhoneTransportTest, ScriptedHost) {
  // The second "will-connect" comes only with an accepting result; the cases that end while
  // authorising list it once.
  const std::vector<std::string> kAccepted = {"will-connect", "auth-begin",
                                              "will-connect", "did-connect"};
  // The scripts are plain function pointers, so their lambdas capture nothing and reach the
  // fixture through `t`. This is why the helpers are public: a test class derived from the fixture
  // may not use protected members through a pointer to its base.
  const struct {
    const char* name;
    void (*script)(PhoneTransportTest* t);
    std::vector<std::string> events;
  } kCases[] = {
      {"accepted", [](PhoneTransportTest* t) { t->Accepted(); }, kAccepted},
      {"any non-zero result accepts",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
         // There is no wait for the connected state here; the loop over the cases waits for the
         // events.
         t->Result(2);
       },
       kAccepted},
      {"a result in state 2 changes nothing",
       [](PhoneTransportTest* t) {
         t->Accepted();
         // The transport is already connected, so a second result must not repeat "did-connect".
         t->Result(1);
       },
       kAccepted},
      {"no handshake reply; a late one is ignored",
       [](PhoneTransportTest* t) {
         t->Connect();
         // The two steps add up to the 5 s that the phone waits for a handshake. The reply then
         // finds the attempt already given up and must add no event.
         t->Advance(4.9);
         t->Advance(0.1);
         t->Reply();
       },
       {"will-connect", "failed -995", "did-disconnect"}},
      {"another application",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply(LUMORA_APP_ID + 1);
       },
       {"will-connect", "failed -998", "did-disconnect"}},
      {"another application and a notice in one arrival",
       [](PhoneTransportTest* t) {
         // Both frames go out in one piece, so the phone may read them together. The first already
         // ends the connection and the second must go unheard: notice 2 has the code -998 too, so
         // handling it would show as a second "failed -998".
         t->Connect();
         transport::ProtocolEncoder encoder;
         std::vector<uint8_t> bytes;
         for (const auto& [id, payload] :
              {std::pair(transport::kTransportMsgHandshake,
                         HostHandshake(7, PeerVersion(2, 0))),
               std::pair(transport::kTransportMsgDisconnect,
                         transport::EncodeHandshake({2}, nullptr))}) {
           unsigned long length = 0;
           encoder.encode(id, reinterpret_cast<const char*>(payload.data()),
                          payload.size(), &length);
           // The encoder is used for both messages, so each frame is copied out before the next
           // one is encoded.
           bytes.insert(bytes.end(), encoder.frame().begin(),
                        encoder.frame().end());
         }
         t->host_->SendBytes(bytes);
       },
       {"will-connect", "failed -998", "did-disconnect"}},
      {"a short handshake",
       [](PhoneTransportTest* t) {
         // Ten bytes hold only two of the five four-byte words.
         t->Connect();
         t->host_->SendMessage(transport::kTransportMsgHandshake,
                               std::vector<signed char>(10, 1));
       },
       {"will-connect", "failed -998", "did-disconnect"}},
      {"notice 0 while connecting",
       [](PhoneTransportTest* t) {
         // A notice has the same code before and after the connection is complete, but a different
         // callback: "failed -993" here and "error -993" in the next case.
         t->Connect();
         t->Notice(0);
       },
       {"will-connect", "failed -993", "did-disconnect"}},
      {"notice 0 when connected",
       [](PhoneTransportTest* t) {
         t->Accepted();
         t->Notice(0);
       },
       {"will-connect", "auth-begin", "will-connect", "did-connect",
        "error -993", "did-disconnect"}},
      {"notice 1 while authorising",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
         t->Notice(1);
       },
       {"will-connect", "auth-begin", "failed -994", "did-disconnect"}},
      {"notice 2",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Notice(2);
       },
       {"will-connect", "failed -998", "did-disconnect"}},
      {"notice 7",
       [](PhoneTransportTest* t) {
         // A reason the phone has no code for ends the connection without a failure report.
         t->Connect();
         t->Notice(7);
       },
       {"will-connect", "did-disconnect"}},
      {"a short notice",
       [](PhoneTransportTest* t) {
         // Two bytes are less than one word, so there is no reason to read, and the case ends like
         // the unknown reason above.
         t->Connect();
         t->host_->SendMessage(transport::kTransportMsgDisconnect, {1, 0});
       },
       {"will-connect", "did-disconnect"}},
      {"rejected",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
         t->Result(0);
       },
       {"will-connect", "auth-begin", "failed -997", "did-disconnect"}},
      {"a result without its field",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
         t->Result(std::nullopt);
       },
       {"will-connect", "auth-begin", "failed -997", "did-disconnect"}},
      {"no authorisation answer",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
         // 29.9 s and 0.1 s make up the 30 s that the phone waits for an answer to its request.
         t->Advance(29.9);
         t->Advance(0.1);
       },
       {"will-connect", "auth-begin", "failed -996", "did-disconnect"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The disconnect that closed the previous case may have added events of its own.
    recorder_.events.clear();
    c.script(this);
    // The outcome is not checked here, because the comparison below shows which events did come.
    // Settling first gives a surplus event time to appear, which would otherwise slip past a list
    // that had already matched.
    RunUntil([&] { return recorder_.events == c.events; });
    Settle();
    EXPECT_EQ(c.events, recorder_.events);
    // Cases such as "accepted" end still connected, so the connection is always closed here before
    // the host end is dropped.
    transport_.disconnect();
    Settle();
    host_.reset();
  }
}

// The error code of a reset is left open; only the kind of report before it is checked.
TEST_F(PhoneTransportTest, AResetFailsAConnectionButBreaksAConnectedOne) {
  const struct {
    const char* name;
    void (*script)(PhoneTransportTest* t);
    const char* report;
  } kCases[] = {
      {"while authorising",
       [](PhoneTransportTest* t) {
         t->Connect();
         t->Reply();
         t->AwaitRequest();
       },
       "failed "},
      {"when connected", [](PhoneTransportTest* t) { t->Accepted(); },
       "error "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.script(this);
    // Cleared after the script, so that the list holds only what the reset caused.
    recorder_.events.clear();
    host_->Reset();
    RunUntil([&] {
      return !recorder_.events.empty() &&
             recorder_.events.back() == "did-disconnect";
    });
    // Fatal, because the next checks index both entries.
    ASSERT_EQ(2u, recorder_.events.size());
    // rfind with position 0 can match only at the start, so this tests for a prefix: "failed 104"
    // would pass for "failed ".
    EXPECT_EQ(0u, recorder_.events[0].rfind(c.report, 0))
        << recorder_.events[0];
    EXPECT_EQ("did-disconnect", recorder_.events[1]);
    transport_.disconnect();
    Settle();
    host_.reset();
  }
}

TEST_F(PhoneTransportTest, HandshakeBytes) {
  Connect();
  const std::vector<signed char>& payload = host_->received()[0].payload;
  // The words in payload order. The dictionary is read from behind them and must repeat the
  // application id and the version.
  const uint32_t kExpected[] = {LUMORA_APP_ID, 2, 0, 1, LUMORA_PHONE_BUILD};
  for (size_t i = 0; i < 5; ++i) {
    uint32_t word = 0;
    ASSERT_TRUE(transport::ReadHandshakeWord(payload, i, &word));
    EXPECT_EQ(kExpected[i], word) << i;
  }
  std::unique_ptr<DictionaryValue> info = transport::ReadHandshakeInfo(
      payload, transport::kPhoneHandshakePrefixSize);
  ASSERT_TRUE(info);
  int app_id = 0;
  // The model starts as "unset", so the empty string expected below proves that the key was
  // present and read.
  std::string version, system, model = "unset";
  EXPECT_TRUE(info->GetInteger(transport::kTransportAppInfoAppIDKey, &app_id));
  EXPECT_EQ(static_cast<int>(LUMORA_APP_ID), app_id);
  EXPECT_TRUE(
      info->GetString(transport::kTransportAppInfoAppVersionKey, &version));
  EXPECT_EQ("2.0.1.17", version);
  EXPECT_TRUE(
      info->GetString(transport::kTransportAppInfoSystemNameKey, &system));
  EXPECT_EQ(device::SystemName(), system);
  // No phone model on a PC.
  EXPECT_TRUE(
      info->GetString(transport::kTransportAppInfoDeviceModelKey, &model));
  EXPECT_EQ("", model);
}

// The version words are filled only from a three-part version: "2.0.1" gives 2, 0, 1, while "2.0"
// gives three zeros and not 2, 0, 0. The build number is kept in either case.
TEST(HandshakeVersionTest, WordsOfBundleVersions) {
  const struct {
    const char* version;
    int build;
    std::array<uint32_t, 4> words;
  } kCases[] = {
      {"2.0.1", 17, {2, 0, 1, 17}},
      {"2.0", 17, {0, 0, 0, 17}},
      {"", 0, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.words, Transport::HandshakeVersionWords(c.version, c.build))
        << c.version;
  }
}

// The host sends its block every time, but the phone keeps it only from version 2.0 on: 1.9 leaves
// remoteAppInfo() null.
TEST_F(PhoneTransportTest, HostVersionDecidesTheInformationBlock) {
  const struct {
    transport::VersionWords version;
    const char* text;
    bool info;
  } kCases[] = {
      {PeerVersion(1, 9), "1.9", false},
      {PeerVersion(2, 0), "2.0", true},
      {PeerVersion(2, 0, 1, 17), "2.0.1.17", true},
  };
  for (const auto& c : kCases) {
    Connect();
    Reply(LUMORA_APP_ID, c.version);
    AwaitRequest();
    ASSERT_TRUE(transport_.remoteAppVersion());
    EXPECT_EQ(c.text, transport_.remoteAppVersion()->GetString());
    EXPECT_EQ(c.info, transport_.remoteAppInfo() != nullptr) << c.text;
    EXPECT_EQ("127.0.0.1", transport_.peerName());
    transport_.disconnect();
    Settle();
  }
}

TEST_F(PhoneTransportTest, TimersEndWithTheirConnection) {
  // A handshake wait given up after 3 s; the next connection's own 5 s run
  // from its start.
  Connect();
  // If this wait's timer outlived its connection, it would fire 2 s into the next one, before the
  // 2.5 s step below is over.
  Advance(3);
  transport_.disconnect();
  Connect();
  Advance(2.5);
  EXPECT_EQ(kTransportStateConnecting, transport_.state());
  // An authorisation wait given up after 20 s; likewise.
  Reply();
  AwaitRequest();
  // Likewise, a timer left over from this 30 s wait would fire 10 s into the next connection,
  // within its 15 s step.
  Advance(20);
  transport_.disconnect();
  Settle();
  recorder_.events.clear();
  Connect();
  Reply();
  AwaitRequest();
  Advance(15);
  Result(1);
  ASSERT_TRUE(
      RunUntil([&] { return transport_.state() == kTransportStateConnected; }));
  // Longer than the whole authorisation wait, so a timer that the accepting result had failed to
  // cancel would show here.
  Advance(31);
  EXPECT_EQ(kTransportStateConnected, transport_.state());
  EXPECT_EQ((std::vector<std::string>{"will-connect", "auth-begin",
                                      "will-connect", "did-connect"}),
            recorder_.events);
}

// Unregisters itself when told of the connection.
class Leaver : public Recorder {
 public:
  explicit Leaver(BaseTransport* transport) : transport_(transport) {}
  void transportDidConnect(BaseTransport* transport) override {
    // The event is recorded first; the receiver then leaves while the transport is still telling
    // its receivers.
    Recorder::transportDidConnect(transport);
    transport_->unregisterReceiver(this);
  }

 private:
  BaseTransport* transport_;
};

TEST_F(PhoneTransportTest, ReceiversAndChannels) {
  transport_.unregisterReceiver(&recorder_);
  Leaver leaver(&transport_);
  Recorder plain;
  BasePacketReceiver channel(&transport_, transport::kActionComponentID);
  Recorder listener(transport::kActionComponentID);
  // The leaver is registered ahead of the plain recorder, so that its removal would upset the turn
  // of a receiver still to be told.
  transport_.registerReceiver(&leaver);
  transport_.registerReceiver(&plain);
  transport_.registerReceiver(&listener);

  Connect();
  // Nothing goes out before the connected state.
  channel.send({1, 2, 3});
  Reply();
  AwaitRequest();
  Result(1);
  ASSERT_TRUE(
      RunUntil([&] { return transport_.state() == kTransportStateConnected; }));
  // The receiver after the one that left still heard of the connection.
  EXPECT_EQ("did-connect", plain.events.back());
  EXPECT_EQ("did-connect", leaver.events.back());

  host_->SendMessage(transport::kActionComponentID, {4, 5});
  channel.send({6, 7, 8}, 0.5, 42);
  // The six events are the four of the connection, one packet and one written report. A count of
  // exactly one at the host also shows that {1, 2, 3}, sent too early, was dropped and not kept
  // for later.
  ASSERT_TRUE(RunUntil([&] {
    return Received(transport::kActionComponentID) == 1 &&
           listener.events.size() == 6;
  }));
  EXPECT_EQ((std::vector<signed char>{6, 7, 8}),
            host_->received().back().payload);
  EXPECT_EQ((std::vector<std::string>{"packet 91001 2", "written 91001 42"}),
            std::vector<std::string>(listener.events.end() - 2,
                                     listener.events.end()));
  // A receiver without a channel hears no messages.
  EXPECT_EQ("did-connect", plain.events.back());

  // Too large to frame: reported as written on a later pass, sent nowhere.
  channel.send(std::vector<signed char>(transport::kMaxSendPayloadSize + 1), -1,
               9);
  // The last event is still the earlier one, so the report is not made from inside send().
  EXPECT_EQ("written 91001 42", listener.events.back());
  Settle();
  EXPECT_EQ("written 91001 9", listener.events.back());
  EXPECT_EQ(1u, Received(transport::kActionComponentID));
  // These two are locals and must leave the transport before they go out of scope; the leaver has
  // already done so.
  transport_.unregisterReceiver(&plain);
  transport_.unregisterReceiver(&listener);
}

TEST_F(PhoneTransportTest, ConnectToService) {
  dnssd::NetService service;
  service.name = "desk";
  service.port = port_;
  // With only an IPv6 address the call fails at once, before any pass of the loop, and reports
  // neither "will-connect" nor "did-disconnect".
  service.addresses = {cf::LoopbackAddress(AF_INET6, port_)};
  transport_.connectToService(service);
  EXPECT_EQ((std::vector<std::string>{"failed -1"}), recorder_.events);
  EXPECT_EQ(kTransportStateDisconnected, transport_.state());

  // The IPv4 address is found although it is second in the list.
  service.addresses.push_back(cf::LoopbackAddress(AF_INET, port_));
  transport_.connectToService(service);
  ASSERT_TRUE(RunUntil([&] { return host_ && Received(3) > 0; }));
}

}  // namespace
}  // namespace phone
