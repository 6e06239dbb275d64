/*
 * Runs an ActionComponent on a host transport against a scripted phone and checks both directions
 * of the channel. Phone() must come first in any exchange, since it brings the transport to the
 * connected state that sending depends on. Messages from the phone end up in the recorder,
 * messages to it are collected by Sent(), and both need the harness to run its pending work before
 * the results are looked at.
 */
#include "components/action/action_component.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "components/action_parsers.h"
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

class ActionRecorder : public ActionComponent::Observer {
 public:
  void actionComponentDidReceiveAction(ActionComponent*,
                                       unsigned int action) override {
    actions.push_back(action);
  }
  std::vector<unsigned int> actions;
};

class ActionComponentTest : public ::testing::Test {
 protected:
  ActionComponentTest() {
    transport::test::ConfigureAsHost(&transport_);
    action_.AddObserver(&recorder_);
  }
  // recorder_ is declared after action_ and so destroyed before it; taking it off here keeps
  // action_ from holding a pointer to a dead observer.
  ~ActionComponentTest() override { action_.RemoveObserver(&recorder_); }

  // An accepted phone.
  ScriptedPeer* Phone() {
    ScriptedPeer* phone = harness_->ConnectPhone();
    phone->SendHandshake(LUMORA_APP_ID, PeerVersion(2, 0, 1), 1, nullptr);
    // The handshake is only handled while the harness runs, so the connection is awaited before
    // the phone is authorized.
    harness_->RunUntil([this] { return transport_.IsConnected(); });
    transport_.SetClientAuthorized(true);
    return phone;
  }
  // What `phone` received on the action channel.
  std::vector<std::vector<signed char>> Sent(ScriptedPeer* phone) {
    harness_->RunPending();
    std::vector<std::vector<signed char>> sent;
    for (const ScriptedPeer::Message& message : phone->received()) {
      if (message.id == transport::kActionComponentID)
        sent.push_back(message.payload);
    }
    return sent;
  }

  // Declared first because action_ and harness_ are built on its address and must be destroyed
  // before it.
  transport::Transport transport_;
  ActionComponent action_{&transport_, transport::kActionComponentID};
  ActionRecorder recorder_;
  std::unique_ptr<transport::test::HostHarness> harness_ =
      transport::test::MakeFakeHarness(&transport_);
};

TEST_F(ActionComponentTest, ActionsFromThePhone) {
  ScriptedPeer* phone = Phone();
  MessageParser with_fields(2);
  with_fields.WriteUInt32(1, 77);
  MessageParser record_time(4);
  ActionSyncRecordTimeParser::Write(&record_time, 1234);
  // Only three of the seven count, in sending order: 1, 3, then 2, which is taken although it
  // carries a field. Types 0, 4 and 5 lie just outside the range, and the last entry is two raw
  // bytes not built by MessageParser.
  const std::vector<std::vector<signed char>> messages = {
      MessageBytes(MessageParser(0)),
      MessageBytes(MessageParser(1)),
      MessageBytes(MessageParser(3)),
      MessageBytes(record_time),
      MessageBytes(MessageParser(5)),
      MessageBytes(with_fields),
      {1, 2},
  };
  for (const std::vector<signed char>& message : messages)
    phone->SendMessage(transport::kActionComponentID, message);
  harness_->RunPending();
  EXPECT_EQ((std::vector<unsigned int>{1, 3, 2}), recorder_.actions);
}

TEST_F(ActionComponentTest, ActionsAndRecordTimeToThePhone) {
  // Nobody to send to.
  action_.DoAction(1);
  action_.SendRecordTime(5);

  ScriptedPeer* phone = Phone();
  action_.DoAction(3);
  action_.SendRecordTime(0);
  const std::vector<std::vector<signed char>> sent = Sent(phone);
  // Exactly two: the calls made before the phone connected were not kept for later delivery.
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(MessageBytes(MessageParser(3)), sent[0]);
  MessageParser time(reinterpret_cast<const char*>(sent[1].data()),
                     static_cast<int>(sent[1].size()), false);
  // Starts away from 0, so that the 0 expected below can only have come from the message.
  unsigned int milliseconds = 99;
  EXPECT_EQ(4u, time.type());
  EXPECT_TRUE(ActionSyncRecordTimeParser::Read(&time, &milliseconds));
  EXPECT_EQ(0u, milliseconds);
}

}  // namespace
}  // namespace component
