/*
 * Runs AuthComponent on a real Transport with a scripted phone at the other end. Each test makes
 * the phone or the component act, lets the harness run until the expected result shows, and then
 * compares. The recorders turn callbacks into short texts, so one comparison covers content, count
 * and order. Every test runs twice, over the in-memory harness and over TCP.
 */
#include "components/auth/auth_component.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace component {
namespace {

using transport::test::PeerVersion;
using transport::test::ScriptedPeer;

// Records the authorisation events as short texts.
class AuthRecorder : public AuthComponent::Observer {
 public:
  void authComponentDidReceiveAuthData(AuthComponent*,
                                       const AuthData& data) override {
    events.push_back("request " + data.uid + " " + data.name);
  }
  void authComponentDidAccept(AuthComponent*) override {
    events.push_back("accept");
  }
  void authComponentDidReject(AuthComponent*) override {
    events.push_back("reject");
  }

  std::vector<std::string> events;
};

// Records which channel heard a message.
class ChannelRecorder : public transport::Transport::Observer {
 public:
  // |heard| is not owned and may be shared by several recorders; the shared list is what shows the
  // order in which they were called.
  ChannelRecorder(const char* name,
                  unsigned int msg_id,
                  std::vector<std::string>* heard)
      : name_(name), msg_id_(msg_id), heard_(heard) {}
  unsigned int msg_id() const override { return msg_id_; }
  void transportDidReceiveMessage(
      transport::Transport*,
      unsigned int msg_id,
      const std::vector<signed char>& payload) override {
    heard_->push_back(name_ + " " + std::to_string(msg_id) + " " +
                      std::string(payload.begin(), payload.end()));
  }

 private:
  std::string name_;
  unsigned int msg_id_;
  std::vector<std::string>* heard_;
};

// A message of |type| with the given string fields.
std::vector<signed char> Request(
    unsigned int type,
    const std::vector<std::pair<unsigned char, std::string>>& fields) {
  MessageParser msg(type);
  // The fields go out in the order given, which lets a case send the name before the UID.
  for (const auto& [tag, text] : fields)
    msg.WriteString(tag, text);
  return MessageBytes(msg);
}

// The expected answer is spelled out in bytes and not built with MessageParser, so a change in how
// that class encodes an answer fails the tests. Only the byte |r| depends on the result.
std::vector<signed char> Answer(unsigned int result) {
  const signed char r = static_cast<signed char>(result);
  return {0x10, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, r, 0, 0, 0};
}

class AuthComponentTest
    : public ::testing::TestWithParam<transport::test::HarnessFactory> {
 protected:
  AuthComponentTest() {
    transport::test::ConfigureAsHost(&transport_);
    auth_.AddObserver(&recorder_);
    harness_ = GetParam()(&transport_);
  }
  // |recorder_| is declared after |auth_| and so is destroyed before it; it has to leave the
  // observer list while both still exist.
  ~AuthComponentTest() override { auth_.RemoveObserver(&recorder_); }

  // Connects a phone and returns once the transport counts it as connected. That does not make it
  // accepted: its other channels stay shut until Accept is called.
  ScriptedPeer* Phone() {
    ScriptedPeer* phone = harness_->ConnectPhone();
    phone->SendHandshake(LUMORA_APP_ID, PeerVersion(2, 0, 1), 1, nullptr);
    harness_->RunUntil([this] { return transport_.IsConnected(); });
    return phone;
  }

  // The messages |phone| received on the authorisation channel, once
  // |expected| arrived or the exchange settled.
  std::vector<std::vector<signed char>> Answers(
      ScriptedPeer* phone,
      const std::vector<std::vector<signed char>>& expected) {
    std::vector<std::vector<signed char>> answers;
    harness_->RunUntil([&] {
      // The predicate may run many times and |phone| lists everything received so far, so the
      // answers are gathered afresh each time.
      answers.clear();
      for (const ScriptedPeer::Message& message : phone->received()) {
        if (message.id == transport::kAuthComponentID)
          answers.push_back(message.payload);
      }
      // With nothing expected the predicate stays false, so the harness runs on and a late answer
      // is still caught; an empty list would otherwise match at the first look.
      return !expected.empty() && answers == expected;
    });
    return answers;
  }

  // The order of these members matters: |auth_| holds a pointer to |transport_|, and |harness_| is
  // built on it. Being last, |harness_| is destroyed first, while the transport is still there.
  transport::Transport transport_;
  AuthComponent auth_{&transport_, transport::kAuthComponentID};
  AuthRecorder recorder_;
  std::unique_ptr<transport::test::HostHarness> harness_;
};

TEST_P(AuthComponentTest, ReadsRequests) {
  // |events| is what the recorder must hold after the message. It is empty where the request lacks
  // a name, or where the phone sends the type that only the host should send.
  struct Case {
    const char* name;
    unsigned int type;
    std::vector<std::pair<unsigned char, std::string>> fields;
    std::vector<std::string> events;
  } cases[] = {
      {"uid then name",
       1,
       {{1, "UID-1"}, {2, "Phone"}},
       {"request UID-1 Phone"}},
      {"name then uid",
       1,
       {{2, "Phone"}, {1, "UID-1"}},
       {"request UID-1 Phone"}},
      {"uid only", 1, {{1, "UID-1"}}, {}},
      {"unknown tag too",
       1,
       {{1, "UID-1"}, {7, "x"}, {2, "Phone"}},
       {"request UID-1 Phone"}},
      {"answer type from the phone", 2, {{1, "UID-1"}, {2, "Phone"}}, {}},
  };
  ScriptedPeer* phone = Phone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one phone and one recorder, so each must start from an empty list.
    recorder_.events.clear();
    phone->SendMessage(transport::kAuthComponentID, Request(c.type, c.fields));
    harness_->RunUntilEqual(recorder_.events, c.events);
    EXPECT_EQ(c.events, recorder_.events);
  }

  // Of two requests in a row the second is what the observers get.
  recorder_.events.clear();
  // Both are sent before the harness runs again. The component keeps one record for all requests,
  // so the first must reach the observers before the second overwrites it; the recorder copies the
  // text and can show both.
  phone->SendMessage(transport::kAuthComponentID,
                     Request(1, {{1, "A"}, {2, "First"}}));
  phone->SendMessage(transport::kAuthComponentID,
                     Request(1, {{1, "B"}, {2, "Second"}}));
  const std::vector<std::string> both = {"request A First", "request B Second"};
  harness_->RunUntilEqual(recorder_.events, both);
  EXPECT_EQ(both, recorder_.events);
}

TEST_P(AuthComponentTest, AcceptAnswersAndOpensTheOtherChannels) {
  std::vector<std::string> heard;
  ChannelRecorder video_a("video a", transport::kVideoComponentID, &heard);
  // Registered between the two video recorders and expected to hear nothing, which shows that
  // messages are delivered by channel.
  ChannelRecorder action("action", transport::kActionComponentID, &heard);
  ChannelRecorder video_b("video b", transport::kVideoComponentID, &heard);
  transport_.AddObserver(&video_a);
  transport_.AddObserver(&action);
  transport_.AddObserver(&video_b);

  ScriptedPeer* phone = Phone();
  phone->SendMessage(transport::kVideoComponentID, {'a'});
  harness_->RunPending();
  // The message sent before acceptance is dropped and not held back: after Accept the list below
  // has only "b", with no "a" before it.
  EXPECT_TRUE(heard.empty());

  auth_.Accept();
  const std::vector<std::vector<signed char>> accepted = {Answer(1)};
  EXPECT_EQ(accepted, Answers(phone, accepted));
  EXPECT_EQ(std::vector<std::string>{"accept"}, recorder_.events);
  phone->SendMessage(transport::kVideoComponentID, {'b'});
  // Both observers of the channel hear the message, in the order they were added.
  const std::vector<std::string> both = {"video a 13001 b", "video b 13001 b"};
  harness_->RunUntilEqual(heard, both);
  EXPECT_EQ(both, heard);

  // The recorders are locals and the transport outlives them, so they must be removed before the
  // test returns.
  transport_.RemoveObserver(&video_a);
  transport_.RemoveObserver(&action);
  transport_.RemoveObserver(&video_b);
}

TEST_P(AuthComponentTest, RejectAnswersAndClosesTheOtherChannels) {
  std::vector<std::string> heard;
  ChannelRecorder video("video", transport::kVideoComponentID, &heard);
  transport_.AddObserver(&video);
  ScriptedPeer* phone = Phone();
  // Accepting first makes the test mean something: the channel has been opened, so the silence
  // below comes from Reject taking the acceptance back.
  auth_.Accept();
  auth_.Reject();
  // The phone gets both answers in the order of the calls; the second does not replace the first.
  const std::vector<std::vector<signed char>> answers = {Answer(1), Answer(0)};
  EXPECT_EQ(answers, Answers(phone, answers));
  EXPECT_EQ((std::vector<std::string>{"accept", "reject"}), recorder_.events);
  phone->SendMessage(transport::kVideoComponentID, {'a'});
  harness_->RunPending();
  EXPECT_TRUE(heard.empty());
  transport_.RemoveObserver(&video);
}

TEST_P(AuthComponentTest, WithoutPhoneAcceptDoesNothingAndRejectOnlyNotifies) {
  auth_.Accept();
  auth_.Reject();
  // Accept returned before it notified anyone, so only the rejection is recorded.
  EXPECT_EQ(std::vector<std::string>{"reject"}, recorder_.events);

  // Nothing was marked: a phone that connects now is not accepted.
  std::vector<std::string> heard;
  ChannelRecorder video("video", transport::kVideoComponentID, &heard);
  transport_.AddObserver(&video);
  ScriptedPeer* phone = Phone();
  phone->SendMessage(transport::kVideoComponentID, {'a'});
  // Has to come before the look at |heard|: waiting for answers also gives the video message time
  // to arrive. It shows too that the earlier Reject was not kept and sent to the new phone.
  EXPECT_TRUE(Answers(phone, {}).empty());
  EXPECT_TRUE(heard.empty());
  transport_.RemoveObserver(&video);
}

TEST_P(AuthComponentTest, RejectAfterThePhoneLeftStillNotifies) {
  ScriptedPeer* phone = Phone();
  phone->Close();
  // Reject must not run before the transport has noticed the closed connection, or it would still
  // answer an active phone and this case would go untested.
  harness_->RunUntil([this] { return !transport_.IsConnected(); });
  auth_.Reject();
  EXPECT_EQ(std::vector<std::string>{"reject"}, recorder_.events);
}

// The value is the factory that the fixture calls in its constructor, so each test gets a new
// harness and transport.
INSTANTIATE_TEST_SUITE_P(InMemory,
                         AuthComponentTest,
                         ::testing::Values(&transport::test::MakeFakeHarness));
INSTANTIATE_TEST_SUITE_P(OverTcp,
                         AuthComponentTest,
                         ::testing::Values(&transport::test::MakeTcpHarness));

}  // namespace
}  // namespace component
