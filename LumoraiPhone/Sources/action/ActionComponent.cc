/*
 * Sends camera actions to the host as messages without fields and passes the host's messages to
 * the delegate. An incoming packet is parsed once and sorted by its type: actions go on as their
 * number, a record time is first read from its field, and other types are dropped.
 */
#include "LumoraiPhone/Sources/action/ActionComponent.h"

#include "components/action_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"

namespace phone {

namespace {

// Type 2 has no name here but is still delivered, because packetReceivedWithID tests the range
// from 1 to 3.
enum ActionMessageType : unsigned int {
  kActionStartRecording = 1,
  kActionSnapshot = 3,
  kActionSyncRecordTime = 4,
};

}  // namespace

ActionComponent::ActionComponent(BaseTransport* transport, uint32_t msgid)
    : BasePacketReceiver(transport, msgid) {}

void ActionComponent::doAction(uint32_t action) {
  send(component::MessageBytes(component::MessageParser(action)));
}

void ActionComponent::packetReceivedWithID(const std::vector<signed char>& data,
                                           uint32_t) {
  // The parser takes plain char, so the signed bytes are only viewed differently, not converted.
  component::MessageParser message(reinterpret_cast<const char*>(data.data()),
                                   static_cast<int>(data.size()), false);
  const unsigned int type = message.type();
  if (type >= kActionStartRecording && type <= kActionSnapshot) {
    if (delegate_)
      delegate_->actionComponentDidReceiveAction(this, type);
  } else if (type == kActionSyncRecordTime) {
    onSyncRecordTimeMessage(&message);
  }
}

void ActionComponent::onSyncRecordTimeMessage(
    component::MessageParser* message) {
  unsigned int milliseconds = 0;
  // Without its field the message tells nothing.
  if (!component::ActionSyncRecordTimeParser::Read(message, &milliseconds))
    return;
  if (delegate_)
    delegate_->actionComponentDidReceiveRecordTime(this, milliseconds);
}

}  // namespace phone
