/*
 * Turns calls into typed messages on one transport channel, and that channel's messages into
 * observer calls. Outgoing, a MessageParser is built with the type, given its field if it has one,
 * and passed to SendMsg as bytes only while the transport is connected; otherwise it is dropped,
 * not queued. Incoming, the type alone decides whether observers are called.
 */
#include "components/action/action_component.h"

#include "components/action_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"

namespace component {

namespace {

// The record-time message; types 1 to 3 are the actions themselves.
constexpr unsigned int kActionSyncRecordTime = 4;

}  // namespace

ActionComponent::ActionComponent(transport::Transport* transport,
                                 unsigned int msg_id)
    : TransportObserverImpl(transport, msg_id) {}

ActionComponent::~ActionComponent() = default;

void ActionComponent::DoAction(unsigned int action) {
  MessageParser msg(action);
  if (transport()->IsConnected())
    transport()->SendMsg(msg_id(), MessageBytes(msg), -1);
}

void ActionComponent::SendRecordTime(unsigned int milliseconds) {
  MessageParser msg(kActionSyncRecordTime);
  ActionSyncRecordTimeParser::Write(&msg, milliseconds);
  if (transport()->IsConnected())
    transport()->SendMsg(msg_id(), MessageBytes(msg), -1);
}

void ActionComponent::transportDidReceiveMessage(
    transport::Transport* /*transport*/,
    unsigned int /*msg_id*/,
    const std::vector<signed char>& payload) {
  const MessageParser msg(reinterpret_cast<const char*>(payload.data()),
                          static_cast<int>(payload.size()), false);
  // Fields are not looked at, so an action that carries some still counts. Type 4 gives 3 below
  // and is ignored; type 0 wraps to 4294967295.
  const unsigned int type = msg.type();
  // Types 1 to 3; the unsigned test leaves out 0.
  if (type - 1 <= 2) {
    FOR_EACH_OBSERVER(Observer, observers_,
                      actionComponentDidReceiveAction(this, type));
  }
}

}  // namespace component
