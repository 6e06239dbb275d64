/*
 * These tests play scripted phones against a real Transport and check what each phone receives,
 * when it is closed, and what the observers hear. The parameterised fixtures take a harness
 * factory, so the same cases run once in memory and once over TCP. Observers append texts to one
 * shared log, which lets a test compare events and their order across observers in a single step.
 * The deadline tests put a manual clock under the run loop and step it to just before and exactly
 * onto each limit. Two plain tests at the end use real sockets for listener failures and
 * connection resets.
 */
#include "transport/transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys_info.h"
#include "base/test/scoped_log_capture.h"
#include "base/values.h"
#include "base/version.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/frame_format.h"
#include "transport/handshake.h"
#include "transport/peer_limits.h"
#include "transport/transport_constants.h"

namespace transport {
namespace {

using test::HostHarness;
using test::PeerVersion;
using test::ScriptedPeer;
using Ids = std::vector<unsigned int>;

// Records what one observer heard, as short texts.
class RecordingObserver : public Transport::Observer {
 public:
  // The log is borrowed and must outlive the observer. Several observers may write to the same
  // one, and the name prefix tells their entries apart.
  RecordingObserver(const char* name,
                    unsigned int msg_id,
                    std::vector<std::string>* log)
      : name_(name), msg_id_(msg_id), log_(log) {}

  // With 0, the observer has no channel and so records only listening and connection events, as
  // the bridge observer does.
  unsigned int msg_id() const override { return msg_id_; }
  void transportDidStartListening(Transport*) override {
    Add("start-listening");
  }
  void transportDidStopListening(Transport*) override { Add("stop-listening"); }
  void transportDidConnect(Transport*) override { Add("connect"); }
  void transportDidDisconnect(Transport*) override { Add("disconnect"); }
  void transportDidReceiveMessage(
      Transport*,
      unsigned int msg_id,
      const std::vector<signed char>& payload) override {
    // The payload is taken as text, so the bytes of "request" on channel 14, heard by the observer
    // named auth, are logged as "auth: message 14 request".
    Add("message " + std::to_string(msg_id) + " " +
        std::string(payload.begin(), payload.end()));
  }

 private:
  void Add(const std::string& event) { log_->push_back(name_ + ": " + event); }

  std::string name_;
  unsigned int msg_id_;
  std::vector<std::string>* log_;
};

// Copies the characters without a terminating null, so a payload is exactly as long as its text.
std::vector<signed char> Bytes(const std::string& text) {
  return std::vector<signed char>(text.begin(), text.end());
}

class TransportTest : public ::testing::TestWithParam<test::HarnessFactory> {
 protected:
  // The order matters: the app id and version are copied into every connection, so they are set
  // before the harness can start listening. The bridge is added before any test's own observer and
  // therefore comes first in every expected log.
  TransportTest() {
    test::ConfigureAsHost(&transport_);
    transport_.AddObserver(&bridge_);
    harness_ = GetParam()(&transport_);
    // Over TCP the harness has started listening; the tests are about what
    // follows.
    log_.clear();
  }

  // A phone that sent its handshake and received the host's answer.
  ScriptedPeer* Phone(const VersionWords& version = PeerVersion(2, 0, 1, 17),
                      uint32_t app_id = LUMORA_APP_ID) {
    // Returns as soon as the phone has any message, normally the host's handshake. A phone that is
    // about to be turned away may therefore still be open on return, so tests wait for its closing
    // separately.
    ScriptedPeer* phone = harness_->ConnectPhone();
    phone->SendHandshake(app_id, version, 4321,
                         test::PhoneInfo(app_id, version).get());
    // The result of the wait is not passed on. If no answer comes, it is the caller's own
    // expectations that fail.
    harness_->RunUntil([phone] { return !phone->received().empty(); });
    return phone;
  }

  // Runs until |phone| was closed by the host.
  bool RunUntilClosed(ScriptedPeer* phone) {
    // Gives false when the wait ends with the phone still open, so callers wrap it in an
    // assertion.
    return harness_->RunUntil([phone] { return phone->closed(); });
  }

  // |phone| got the host's handshake, then the normal disconnect notice,
  // and was closed.
  void ExpectClosedWithNormalNotice(ScriptedPeer* phone) {
    EXPECT_TRUE(RunUntilClosed(phone));
    EXPECT_EQ((Ids{kTransportMsgHandshake, kTransportMsgDisconnect}),
              phone->received_ids());
    // The id check above does not stop the function when it fails, so the size is tested again
    // before the second message is indexed.
    if (phone->received().size() == 2) {
      EXPECT_EQ(kDisconnectReasonNormal,
                test::DisconnectReason(phone->received()[1]));
    }
  }

  // Declared before the bridge observer, which holds a pointer to it.
  std::vector<std::string> log_;
  Transport transport_;
  RecordingObserver bridge_{"bridge", 0, &log_};
  // Declared last and so destroyed first, while the transport it was built on still exists.
  std::unique_ptr<HostHarness> harness_;
};

TEST_P(TransportTest, Handshakes) {
  // A handshake with the right id that ends before its PIN word.
  std::vector<signed char> short_prefix =
      EncodeHandshake({LUMORA_APP_ID, 2, 0, 1, 17}, nullptr);
  // One phone's opening and the outcome expected of it. Five words make the short prefix 20 bytes
  // long, 4 less than the 24 a phone's prefix needs.
  struct Case {
    const char* name;
    uint32_t app_id;
    // Not sent when the case is truncated, because the fixed short prefix goes out instead.
    VersionWords version;
    bool with_info;
    bool truncated;
    bool passes;
    // What the version should read as once parsed: the words 2, 0, 65535, 0 are expected as "2.0",
    // while 1, 9, 0, 5 keep all four parts. Null for refused phones, which have no version to ask
    // for.
    const char* client_version;
    const char* system_name;
  } cases[] = {
      {"2.0 with info", LUMORA_APP_ID, PeerVersion(2, 0, 65535, 0), true, false,
       true, "2.0", "iPhone OS"},
      {"1.9.0.5 with info", LUMORA_APP_ID, PeerVersion(1, 9, 0, 5), true, false,
       true, "1.9.0.5", ""},
      {"2.0 without info", LUMORA_APP_ID, PeerVersion(2, 0), false, false, true,
       "2.0", ""},
      {"other id", LUMORA_APP_ID + 1, PeerVersion(2, 0), true, false, false,
       nullptr, nullptr},
      {"prefix cut short", LUMORA_APP_ID, PeerVersion(2, 0), false, true, false,
       nullptr, nullptr},
  };
  // All cases share one transport, so each must leave it without an active phone before the next
  // begins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer* phone = harness_->ConnectPhone();
    if (c.truncated) {
      // Framed as an ordinary handshake message, so it is the content that is too short and not
      // the frame.
      phone->SendMessage(kTransportMsgHandshake, short_prefix);
    } else {
      phone->SendHandshake(
          c.app_id, c.version, 7,
          c.with_info ? test::PhoneInfo(c.app_id, c.version).get() : nullptr);
    }
    if (c.passes) {
      ASSERT_TRUE(harness_->RunUntil([&] { return transport_.IsConnected(); }));
      EXPECT_EQ(Ids{kTransportMsgHandshake}, phone->received_ids());
      EXPECT_EQ(c.client_version, transport_.GetClientVersion()->GetString());
      EXPECT_EQ(c.system_name, transport_.GetClientSysName());
      // Frees the active slot. Without this and the wait after it, the next phone would be turned
      // away as busy instead of being judged on its handshake.
      phone->Close();
      harness_->RunUntil([&] { return !transport_.IsConnected(); });
    } else {
      ASSERT_TRUE(RunUntilClosed(phone));
      // The host's own handshake comes before the notice even for a refused phone. This assertion
      // stops the test on a mismatch, which makes the index below valid.
      ASSERT_EQ((Ids{kTransportMsgHandshake, kTransportMsgDisconnect}),
                phone->received_ids());
      EXPECT_EQ(kDisconnectReasonIncompatible,
                test::DisconnectReason(phone->received()[1]));
      EXPECT_FALSE(transport_.IsConnected());
    }
  }
}

// The second handshake would pass on its own, and it is sent without waiting for the host to react
// to the first. The refusal has to be final: the phone gets a single notice, and the empty log
// shows that observers heard neither a connect nor a disconnect.
TEST_P(TransportTest, HandshakeAfterARefusalInTheSameReadIsIgnored) {
  ScriptedPeer* phone = harness_->ConnectPhone();
  const VersionWords version = PeerVersion(2, 0);
  phone->SendHandshake(LUMORA_APP_ID + 1, version, 7, nullptr);
  phone->SendHandshake(LUMORA_APP_ID, version, 7,
                       test::PhoneInfo(LUMORA_APP_ID, version).get());
  ASSERT_TRUE(RunUntilClosed(phone));
  EXPECT_EQ((Ids{kTransportMsgHandshake, kTransportMsgDisconnect}),
            phone->received_ids());
  EXPECT_EQ(std::vector<std::string>{}, log_);
}

// The phone is deliberately older than 2.0, which shows that the host sends its information block
// to such phones too.
TEST_P(TransportTest, HostHandshakeIsPrefixThenInformation) {
  ScriptedPeer* phone = Phone(PeerVersion(1, 9, 0, 5));
  ASSERT_EQ(Ids{kTransportMsgHandshake}, phone->received_ids());
  const std::vector<signed char>& payload = phone->received()[0].payload;
  ASSERT_GT(payload.size(), kHostHandshakePrefixSize);
  // The app id and the four version words, five words of 4 bytes each, fill the 20-byte prefix
  // exactly. The host's prefix has no PIN word.
  const uint32_t expected[] = {LUMORA_APP_ID, 2, 0, 1, 17};
  for (size_t i = 0; i < 5; ++i) {
    uint32_t word = 0;
    ASSERT_TRUE(ReadHandshakeWord(payload, i, &word));
    EXPECT_EQ(expected[i], word) << "word " << i;
  }
  std::unique_ptr<DictionaryValue> info =
      ReadHandshakeInfo(payload, kHostHandshakePrefixSize);
  ASSERT_TRUE(info);
  // The block is the whole rest of the payload.
  component::MessageParser block(
      reinterpret_cast<const char*>(payload.data()) + kHostHandshakePrefixSize,
      static_cast<int>(payload.size() - kHostHandshakePrefixSize), true);
  // Equal sizes mean that the block's own length accounts for every byte after the prefix, with
  // nothing trailing.
  EXPECT_EQ(payload.size() - kHostHandshakePrefixSize, block.size());
  int app_id = 0;
  std::string text;
  EXPECT_TRUE(info->GetInteger(kTransportAppInfoAppIDKey, &app_id));
  // The dictionary holds signed integers, so the value is cast back to unsigned before it is
  // compared with the id.
  EXPECT_EQ(LUMORA_APP_ID, static_cast<uint32_t>(app_id));
  EXPECT_TRUE(info->GetString(kTransportAppInfoAppVersionKey, &text));
  EXPECT_EQ("2.0.1.17", text);
  EXPECT_TRUE(info->GetString(kTransportAppInfoSystemNameKey, &text));
  EXPECT_EQ(base::SysInfo::OperatingSystemName(), text);
  EXPECT_TRUE(info->GetString(kTransportAppInfoSystemVersionKey, &text));
  EXPECT_EQ(base::SysInfo::OperatingSystemVersion(), text);
  // The four keys read above are all there is; the host sends no device model.
  EXPECT_EQ(4u, info->size());
}

// Both phones complete valid handshakes, so the only reason to refuse the second is that the first
// is active.
TEST_P(TransportTest, SecondPhoneIsTurnedAwayAsBusy) {
  ScriptedPeer* first = Phone();
  ScriptedPeer* second = Phone();
  ASSERT_TRUE(RunUntilClosed(second));
  ASSERT_EQ((Ids{kTransportMsgHandshake, kTransportMsgDisconnect}),
            second->received_ids());
  EXPECT_EQ(kDisconnectReasonBusy,
            test::DisconnectReason(second->received()[1]));
  // The refused phone causes no event of its own, neither a connect nor a disconnect.
  EXPECT_EQ(std::vector<std::string>{"bridge: connect"}, log_);

  // The first phone is untouched and still heard.
  EXPECT_FALSE(first->closed());
  EXPECT_EQ(Ids{kTransportMsgHandshake}, first->received_ids());
  // SendMsg goes to the active phone, so its arrival at the first one proves that the second did
  // not take over the slot.
  transport_.SendMsg(kAuthComponentID, Bytes("still there"));
  EXPECT_TRUE(harness_->RunUntil([first] {
    return first->received_ids() ==
           Ids{kTransportMsgHandshake, kAuthComponentID};
  }));
}

// Follows one phone through handshake, request, acceptance and rejection, checking at each stage
// which observers hear it. Two observers share the video channel, with the authorisation observer
// registered between them, to show both fan-out and registration order.
TEST_P(TransportTest, RoutesByIdAndOnlyAuthorisationBeforeAcceptance) {
  RecordingObserver video_a("video a", kVideoComponentID, &log_);
  RecordingObserver auth("auth", kAuthComponentID, &log_);
  RecordingObserver video_b("video b", kVideoComponentID, &log_);
  transport_.AddObserver(&video_a);
  transport_.AddObserver(&auth);
  transport_.AddObserver(&video_b);

  // Messages before the handshake are dropped.
  ScriptedPeer* phone = harness_->ConnectPhone();
  // Sent on the one channel that is open before acceptance, so only the missing handshake can be
  // the reason it is dropped.
  phone->SendMessage(kAuthComponentID, Bytes("early"));
  phone->SendHandshake(LUMORA_APP_ID, PeerVersion(2, 0, 1, 17), 1, nullptr);
  harness_->RunUntil([&] { return transport_.IsConnected(); });
  // A phone turned away as busy is never heard, even in the arrival that
  // carried its handshake.
  ScriptedPeer* busy = harness_->ConnectPhone();
  busy->SendHandshake(LUMORA_APP_ID, PeerVersion(2, 0), 2, nullptr);
  busy->SendMessage(kAuthComponentID, Bytes("from the busy one"));
  ASSERT_TRUE(RunUntilClosed(busy));
  EXPECT_EQ((std::vector<std::string>{"bridge: connect", "video a: connect",
                                      "auth: connect", "video b: connect"}),
            log_);
  log_.clear();

  // Sent ahead of the request on the same connection. Once the request is in the log, the video
  // message has already been handled, so its absence shows that it was dropped and not merely
  // late.
  phone->SendMessage(kVideoComponentID, Bytes("too soon"));
  phone->SendMessage(kAuthComponentID, Bytes("request"));
  const std::vector<std::string> request = {"auth: message 14 request"};
  // Waits for the log to match; the comparison that follows reports the difference if it never
  // does.
  harness_->RunUntilEqual(log_, request);
  EXPECT_EQ(request, log_);

  log_.clear();
  transport_.SetClientAuthorized(true);
  phone->SendMessage(kVideoComponentID, Bytes("picture"));
  // No observer has channel 91001, so this message must add nothing to the log.
  phone->SendMessage(kActionComponentID, Bytes("nobody's"));
  const std::vector<std::string> pictures = {"video a: message 13001 picture",
                                             "video b: message 13001 picture"};
  harness_->RunUntilEqual(log_, pictures);
  EXPECT_EQ(pictures, log_);

  // A later handshake is just another message.
  log_.clear();
  RecordingObserver handshake("handshake", kTransportMsgHandshake, &log_);
  transport_.AddObserver(&handshake);
  // Works only because the phone is authorised by now; before that, channel 3 would be held back
  // like any other channel except authorisation.
  phone->SendMessage(kTransportMsgHandshake, Bytes("again"));
  const std::vector<std::string> again = {"handshake: message 3 again"};
  harness_->RunUntilEqual(log_, again);
  EXPECT_EQ(again, log_);
  transport_.RemoveObserver(&handshake);

  // Acceptance can be withdrawn while the phone stays connected, and the filter applies again to
  // the messages that follow.
  transport_.SetClientAuthorized(false);
  log_.clear();
  phone->SendMessage(kVideoComponentID, Bytes("after rejection"));
  // Silence is expected, so there is no condition to wait for; the harness just handles what is
  // pending.
  harness_->RunPending();
  EXPECT_TRUE(log_.empty());
  // These observers are locals and end before the fixture's transport does, so they must be taken
  // off its list.
  transport_.RemoveObserver(&video_a);
  transport_.RemoveObserver(&auth);
  transport_.RemoveObserver(&video_b);
}

TEST_P(TransportTest, NextPhoneBecomesActiveAfterDisconnect) {
  ScriptedPeer* first = Phone();
  // Accepting the first phone is what gives the check further down its meaning: the flag must not
  // carry over to the next phone.
  transport_.SetClientAuthorized(true);
  first->Close();
  ASSERT_TRUE(harness_->RunUntil([&] { return !transport_.IsConnected(); }));
  // A phone that closes by itself is announced to the observers, unlike one that the host lets go
  // with Disconnect().
  EXPECT_EQ((std::vector<std::string>{"bridge: connect", "bridge: disconnect"}),
            log_);

  RecordingObserver video("video", kVideoComponentID, &log_);
  transport_.AddObserver(&video);
  ScriptedPeer* next = Phone();
  EXPECT_TRUE(transport_.IsConnected());
  EXPECT_FALSE(next->closed());
  // The new phone starts out unauthorised.
  log_.clear();
  next->SendMessage(kVideoComponentID, Bytes("picture"));
  harness_->RunPending();
  EXPECT_TRUE(log_.empty());
  transport_.RemoveObserver(&video);
}

TEST_P(TransportTest, DisconnectSendsNormalNoticeAndForgetsThePhone) {
  // Without an active phone this must do nothing, and in particular must not affect the phone that
  // connects next.
  transport_.Disconnect();
  ScriptedPeer* phone = Phone();
  transport_.Disconnect();
  // Checked before the run loop turns again: the phone is forgotten at once, although its notice
  // and closing are still under way.
  EXPECT_FALSE(transport_.IsConnected());
  ExpectClosedWithNormalNotice(phone);
  // Looked at only after the connection has closed, so a disconnect event arriving late would show
  // up here as well.
  EXPECT_EQ(std::vector<std::string>{"bridge: connect"}, log_);
}

// The limit itself is allowed and one byte more is not. The oversized message is sent first, so if
// it were let through it would be the one found in second place.
TEST_P(TransportTest, OversizedMessageIsNotSent) {
  ScriptedPeer* phone = Phone();
  transport_.SendMsg(kVideoComponentID,
                     std::vector<signed char>(kMaxSendPayloadSize + 1));
  transport_.SendMsg(kVideoComponentID,
                     std::vector<signed char>(kMaxSendPayloadSize));
  // Two messages are the host's handshake and the one payload that was small enough.
  ASSERT_TRUE(
      harness_->RunUntil([phone] { return phone->received().size() == 2; }));
  EXPECT_EQ(kMaxSendPayloadSize, phone->received()[1].payload.size());
}

TEST_P(TransportTest, ClientGetters) {
  // Without an active phone the getters return fixed fallbacks, with 65535 standing for no port.
  EXPECT_EQ(65535, transport_.GetRemotePort());
  EXPECT_EQ("", transport_.GetRemoteHost());
  EXPECT_EQ(nullptr, transport_.GetClientVersion());
  EXPECT_EQ("", transport_.GetClientPlatform());

  Phone(PeerVersion(2, 0, 1, 17));
  EXPECT_NE(65535, transport_.GetRemotePort());
  EXPECT_EQ("127.0.0.1", transport_.GetRemoteHost());
  EXPECT_EQ("2.0.1.17", transport_.GetClientVersion()->GetString());
  // The expected platform and system values come from the information block that the test phone
  // sends with its handshake.
  EXPECT_EQ("iPhone3,1", transport_.GetClientPlatform());
  EXPECT_EQ("iPhone OS", transport_.GetClientSysName());
  EXPECT_EQ("4.2.1", transport_.GetClientSysVersion());
}

// The same, on a manual clock that the tests move by hand.
class TransportDeadlineTest : public TransportTest {
 protected:
  // The base constructor has already built the harness, but no phone has connected yet, so every
  // connection's deadline is measured on the manual clock.
  TransportDeadlineTest() { cf::RunLoop::Current()->SetClock(&clock_); }
  // The harness is torn down while the manual clock is still in place. The run loop must then let
  // go of the clock, because clock_ is destroyed before the base fixture and its transport.
  ~TransportDeadlineTest() override {
    harness_.reset();
    cf::RunLoop::Current()->SetClock(nullptr);
  }

  // A connection the host has accepted, that says nothing.
  ScriptedPeer* Idle() {
    // Such a peer cannot be waited for through its messages, since the host sends nothing until it
    // has a handshake to answer.
    ScriptedPeer* peer = harness_->ConnectPhone();
    harness_->RunPending();
    return peer;
  }

  // Moves the clock to `seconds` after the test began and lets the host
  // react.
  void At(double seconds) {
    // The argument is a point on the test's time line, not a step: At(10) after At(9.9) advances
    // by 0.1 s. Times must therefore not go backwards within a test.
    clock_.Advance(cf::Seconds(seconds) - clock_.Now());
    // Due timers fire first; the harness then carries their effects, such as a closed connection,
    // over to the phone.
    cf::RunPendingPasses(cf::RunLoop::Current());
    harness_->RunPending();
  }

  cf::ManualClock clock_;
};

// The idle peer connects at 0 s, so its 10 s limit is probed at 9.9 and at 10. It is closed
// without any message, not even a disconnect notice.
TEST_P(TransportDeadlineTest, ConnectionsWithoutAHandshake) {
  ScriptedPeer* idle = Idle();
  At(9.9);
  EXPECT_FALSE(idle->closed());
  At(10);
  EXPECT_TRUE(idle->closed());
  EXPECT_TRUE(idle->received().empty());

  // The ninth waiting connection closes the oldest waiting one only.
  std::vector<ScriptedPeer*> waiting;
  // The bound is inclusive, so one connection more than the limit is opened. The first connects at
  // 10 s, the second at 11, the third at 11.1 and the ninth at 11.7.
  for (size_t i = 0; i <= kMaxConnectionsAwaitingHandshake; ++i) {
    waiting.push_back(Idle());
    At(11 + 0.1 * static_cast<double>(i));
  }
  // The time is now 11.8 s and this connection's own deadline is 20 s, so only the limit on
  // waiting connections can have closed it.
  EXPECT_TRUE(waiting[0]->closed());
  for (size_t i = 1; i < waiting.size(); ++i)
    EXPECT_FALSE(waiting[i]->closed()) << i;
  // The remaining deadlines run out between 21 and 21.7 s, so by 30 s all of them have passed.
  At(30);
  for (size_t i = 1; i < waiting.size(); ++i)
    EXPECT_TRUE(waiting[i]->closed()) << i;
}

// The cases share one time line: the first phone starts at 0 s and is dropped at 10, the second
// starts at 10, asks at 15 and is dropped at 50, and the third starts at 50 and is still connected
// at 150.
TEST_P(TransportDeadlineTest, TheActivePhoneMustBeAuthorisedInTime) {
  struct Case {
    const char* name;
    bool asks;             // sends its request 5 s after the handshake
    bool authorised;       // and is accepted at once
    // The request replaces the first deadline with a longer one: asked at 5 s and dropped at 40
    // means 35 s to get an answer.
    double dropped_after;  // seconds after the handshake; 0 for never
  } cases[] = {
      {"only handshakes", false, false, 10},
      {"asks, no answer", true, false, 40},
      {"asks, accepted", true, true, 0},
  };
  double now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    ScriptedPeer* phone = Phone();
    ASSERT_TRUE(transport_.IsConnected());
    // Phone() does not move the manual clock, so this is also the moment of the handshake from
    // which the limits count.
    const double start = now;
    if (c.asks) {
      At(now = start + 5);
      phone->SendMessage(kAuthComponentID, Bytes("request"));
      harness_->RunPending();
      if (c.authorised)
        transport_.SetClientAuthorized(true);
    }
    // For a phone that is never dropped, 100 s is well past the 40 s at which an unanswered one
    // goes.
    const double end = c.dropped_after ? c.dropped_after : 100;
    At(now = start + end - 0.1);
    EXPECT_TRUE(transport_.IsConnected());
    At(now = start + end);
    if (!c.dropped_after) {
      EXPECT_TRUE(transport_.IsConnected());
      EXPECT_FALSE(phone->closed());
      // Frees the slot for the phone after the loop. The log is not compared in this case, as
      // Disconnect() is not announced to observers.
      transport_.Disconnect();
      harness_->RunUntil([phone] { return phone->closed(); });
      continue;
    }
    EXPECT_FALSE(transport_.IsConnected());
    ExpectClosedWithNormalNotice(phone);
    // Unlike after Disconnect(), the observers do hear that the phone is gone.
    EXPECT_EQ(
        (std::vector<std::string>{"bridge: connect", "bridge: disconnect"}),
        log_);
  }
  // The slot is free for the next phone.
  ScriptedPeer* next = Phone();
  EXPECT_TRUE(transport_.IsConnected());
  EXPECT_EQ(Ids{kTransportMsgHandshake}, next->received_ids());
}

// Both transports report to one observer, so the log shows the order of events across the two.
TEST(TransportListenTest, ListensStopsAndReportsFailure) {
  std::vector<std::string> log;
  RecordingObserver observer("bridge", 0, &log);
  Transport first;
  Transport second;
  first.AddObserver(&observer);
  second.AddObserver(&observer);
  // Letting the system choose the port keeps the test from colliding with other programs; the
  // second transport then asks for that same port.
  ASSERT_TRUE(first.StartListen(0));
  const unsigned short port = first.GetLocalPort();
  ASSERT_NE(0, port);
  {
    base::test::ScopedLogCapture capture;
    EXPECT_FALSE(second.StartListen(port));
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_FALSE(messages.empty());
    // Finding the text at position 0 means that the last logged message begins with it; the error
    // code after it is left open.
    EXPECT_EQ(0u, messages.back().find(
                      "ERROR StartListen failed with error <Error: 0x"))
        << messages.back();
  }
  first.StopListen();
  // The port is free again for a listener that replaces the failed one.
  EXPECT_TRUE(second.StartListen(port));
  // The failed attempt left no entry: only the two successful starts and the one stop are heard.
  EXPECT_EQ((std::vector<std::string>{"bridge: start-listening",
                                      "bridge: stop-listening",
                                      "bridge: start-listening"}),
            log);
  second.StopListen();
  first.RemoveObserver(&observer);
  second.RemoveObserver(&observer);
}

// A peer that resets its connection makes the socket close with a stream
// error; the record passes up to the transport, which must free it (the
// leak check of the sanitizer tree fails otherwise).
TEST(TransportResetTest, ConnectionResetFreesTheErrorRecord) {
  std::vector<std::string> log;
  RecordingObserver observer("bridge", 0, &log);
  Transport transport;
  transport.AddObserver(&observer);
  ASSERT_TRUE(transport.StartListen(0));
  // A plain socket is used because the test needs control over how the connection is closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress address =
      cf::LoopbackAddress(AF_INET, transport.GetLocalPort());
  ASSERT_EQ(0, ::connect(fd, address.get(), address.length));
  cf::RunLoop* loop = cf::RunLoop::Current();
  // Up to 20 turns of 10 ms give the listener time to accept the connection, so that the reset
  // hits an accepted one.
  for (int i = 0; i < 20; ++i)
    loop->RunInMode(cf::kDefaultMode, 0.01, false);
  // Lingering switched on with a time of zero makes close() reset the connection instead of ending
  // it in the normal way.
  const linger reset = {1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
  ::close(fd);
  // Installed after the close but before the loop runs again, so the host's reaction to the reset
  // is still captured.
  base::test::ScopedLogCapture capture;
  // The log line is the sign to wait for, since a connection that never passed its handshake is
  // not announced to observers.
  ASSERT_TRUE(cf::RunUntil(loop, [&] {
    for (const std::string& line : capture.Messages()) {
      if (line.find("Message bearer disconnected.") != std::string::npos)
        return true;
    }
    return false;
  }));
  transport.StopListen();
  transport.RemoveObserver(&observer);
}

// Each fixture is a suite of its own and needs its own instantiations. The deadline fixture
// derives from TransportTest but runs only the tests declared for it.
INSTANTIATE_TEST_SUITE_P(InMemory,
                         TransportTest,
                         ::testing::Values(&test::MakeFakeHarness));
INSTANTIATE_TEST_SUITE_P(OverTcp,
                         TransportTest,
                         ::testing::Values(&test::MakeTcpHarness));
INSTANTIATE_TEST_SUITE_P(InMemory,
                         TransportDeadlineTest,
                         ::testing::Values(&test::MakeFakeHarness));
INSTANTIATE_TEST_SUITE_P(OverTcp,
                         TransportDeadlineTest,
                         ::testing::Values(&test::MakeTcpHarness));

}  // namespace
}  // namespace transport
