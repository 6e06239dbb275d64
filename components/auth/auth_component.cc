/*
 * Turns messages on the authorisation channel into observer calls, and the application's decision
 * into an answer and a flag on the transport. Accept and Reject keep one order: send the answer,
 * set the flag, then notify, so observers find the transport already in its new state.
 */
#include "components/auth/auth_component.h"

#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"

namespace component {

namespace {

enum AuthMessageType : unsigned int {
  kAuthRequest = 1,
  kAuthAnswer = 2,
};

}  // namespace

AuthComponent::AuthComponent(transport::Transport* transport,
                             unsigned int msg_id)
    : TransportObserverImpl(transport, msg_id) {}

AuthComponent::~AuthComponent() = default;

void AuthComponent::Accept() {
  // Without a phone there is nobody to accept; telling the application so
  // would open the audio units for nobody.
  if (!transport()->IsConnected())
    return;
  SendAnswer(1);
  transport()->SetClientAuthorized(true);
  FOR_EACH_OBSERVER(Observer, observers_, authComponentDidAccept(this));
}

void AuthComponent::Reject() {
  // SendAnswer checks for a phone itself, so without one the flag is still cleared and the
  // observers are still told.
  SendAnswer(0);
  transport()->SetClientAuthorized(false);
  FOR_EACH_OBSERVER(Observer, observers_, authComponentDidReject(this));
}

void AuthComponent::transportDidReceiveMessage(
    transport::Transport* /*transport*/,
    unsigned int /*msg_id*/,
    const std::vector<signed char>& payload) {
  MessageParser msg(reinterpret_cast<const char*>(payload.data()),
                    static_cast<int>(payload.size()), false);
  if (msg.type() != kAuthRequest)
    return;
  // The record is reused, so it is emptied first to keep an earlier request's fields out of this
  // one.
  auth_data_.clear();
  if (!AuthRequestParser::Read(&msg, &auth_data_))
    return;
  FOR_EACH_OBSERVER(Observer, observers_,
                    authComponentDidReceiveAuthData(this, auth_data_));
}

void AuthComponent::SendAnswer(unsigned int result) {
  MessageParser msg(kAuthAnswer);
  AuthResponseParser::Write(&msg, result);
  if (transport()->IsConnected())
    transport()->SendMsg(msg_id(), MessageBytes(msg), -1);
}

}  // namespace component
