/*
 * Lets one phone at a time talk to the host over connections accepted from a listener. Each
 * accepted connection gets a MessageBearer, kept in bearers_ until it reports its disconnect. It
 * must pass its handshake in time; if no phone is active it then becomes active_, otherwise it is
 * turned away as busy. The active phone must next ask for authorisation and be granted it, each
 * step under a deadline. Until then, authorisation messages are the only ones passed on to the
 * observers.
 */
#include "transport/transport.h"

#include <algorithm>

#include "base/logging.h"
#include "base/values.h"
#include "platform/cf/run_loop.h"
#include "transport/peer_limits.h"
#include "transport/transport_constants.h"

namespace transport {

namespace {

// Fires once, after the given time, unless the returned timer is destroyed first; that is how the
// callers call a deadline off.
std::unique_ptr<cf::RunLoopTimer> StartDeadline(cf::Duration after,
                                                std::function<void()> fire) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  auto timer = std::make_unique<cf::RunLoopTimer>(
      loop, loop->Now() + after, cf::Duration::zero(), std::move(fire));
  timer->Add({cf::kCommonModes});
  return timer;
}

}  // namespace

Transport::Transport() = default;

Transport::~Transport() = default;

bool Transport::StartListen(unsigned short port) {
  LOG(INFO) << "Start listen on port " << port;
  listener_ = std::make_unique<SocketDataBearer>();
  listener_->SetDelegate(this);
  Error* error = nullptr;
  if (!listener_->StartListen(port, &error)) {
    LOG(ERROR) << "StartListen failed with error " << error;
    delete error;
    return false;
  }
  return true;
}

void Transport::StopListen() {
  // Needs an earlier StartListen. The listener object itself stays, so the local address getters
  // go on asking it.
  CHECK(listener_);
  if (listener_)
    listener_->StopListen();
}

unsigned short Transport::GetLocalPort() const {
  return listener_ ? listener_->GetLocalPort() : 0;
}

std::string Transport::GetLocalHost() const {
  return listener_ ? listener_->GetLocalHost() : std::string();
}

void Transport::Disconnect() {
  if (!active_)
    return;
  active_->Disconnect(kDisconnectReasonNormal);
  // The bearer stays in bearers_ until it reports its disconnect. A report that comes after this
  // point no longer matches active_, so the observers are not told.
  active_ = nullptr;
  client_authorized_ = false;
  authorization_deadline_.reset();
}

void Transport::SendMsg(unsigned int msg_id,
                        const std::vector<signed char>& payload,
                        int timeout) {
  if (active_)
    active_->SendMsg(msg_id, payload, timeout);
}

void Transport::SendMsg(unsigned int msg_id,
                        const std::vector<signed char>& payload) {
  SendMsg(msg_id, payload, -1);
}

void Transport::SendRealTimeMsg(unsigned int msg_id,
                                const std::vector<signed char>& payload,
                                size_t max_waiting) {
  if (active_)
    active_->SendRealTimeMsg(msg_id, payload, max_waiting);
}

void Transport::SetClientAuthorized(bool authorized) {
  if (!active_)
    return;
  client_authorized_ = authorized;
  // A rejected phone leaves by itself; should it stay, the answer deadline
  // still ends it.
  if (authorized)
    authorization_deadline_.reset();
}

// One timer serves both stages, so starting the second replaces the first. missing is kept as a
// bare pointer until the timer fires, hence the string literals.
void Transport::StartAuthorizationDeadline(cf::Duration after,
                                           const char* missing) {
  authorization_deadline_ =
      StartDeadline(after, [this, missing] { DropUnauthorizedPhone(missing); });
}

void Transport::DropUnauthorizedPhone(const char* missing) {
  // Logged first, because the address getters read active_.
  LOG(WARNING) << "Disconnecting the phone at " << GetRemoteHost() << ":"
               << GetRemotePort() << ": " << missing << " in time.";
  // active_ is cleared before Disconnect, so if the bearer reports back it no longer counts as the
  // active one, and the observers hear of the loss once, from the end of this method.
  MessageBearer* bearer = active_;
  active_ = nullptr;
  client_authorized_ = false;
  authorization_deadline_.reset();
  bearer->Disconnect(kDisconnectReasonNormal);
  // The slot is free at once; whoever shows the phone's state closes it.
  FOR_EACH_OBSERVER(Observer, observers_, transportDidDisconnect(this));
}

// Erasing the entry also destroys its handshake timer. A bearer that is no longer listed is
// ignored, since closing and the later disconnect report both come through here.
void Transport::StopAwaitingHandshake(MessageBearer* bearer) {
  auto it = std::find_if(
      awaiting_handshake_.begin(), awaiting_handshake_.end(),
      [bearer](const AwaitingHandshake& a) { return a.bearer == bearer; });
  if (it != awaiting_handshake_.end())
    awaiting_handshake_.erase(it);
}

void Transport::CloseAwaiting(MessageBearer* bearer, const char* why) {
  const DataBearer* data = bearer->data_bearer();
  LOG(WARNING) << "Closing the connection from "
               << (data ? data->GetRemoteHost() : std::string()) << ":"
               << (data ? data->GetRemotePort() : 0) << ": " << why << ".";
  // The entry goes first, so its place is free even if the close is reported later. Close may lead
  // to the bearer's deletion in onMessageBearerDidDisconnect, so bearer must not be used after it.
  StopAwaitingHandshake(bearer);
  bearer->Close();
}

unsigned short Transport::GetRemotePort() const {
  // 65535 stands for no phone, where GetRemoteHost gives an empty string.
  if (!active_ || !active_->data_bearer())
    return 65535;
  return active_->data_bearer()->GetRemotePort();
}

std::string Transport::GetRemoteHost() const {
  if (!active_ || !active_->data_bearer())
    return std::string();
  return active_->data_bearer()->GetRemoteHost();
}

const base::Version* Transport::GetClientVersion() const {
  return active_ ? active_->GetClientVersion() : nullptr;
}

std::string Transport::GetClientPlatform() const {
  return GetClientInfoString(kTransportAppInfoDeviceModelKey);
}

std::string Transport::GetClientSysName() const {
  return GetClientInfoString(kTransportAppInfoSystemNameKey);
}

std::string Transport::GetClientSysVersion() const {
  return GetClientInfoString(kTransportAppInfoSystemVersionKey);
}

std::string Transport::GetClientInfoString(const char* key) const {
  std::string value;
  const DictionaryValue* info = active_ ? active_->GetClientInfo() : nullptr;
  // A dot in the key is taken literally, not as a path; a missing or non-string value gives an
  // empty string.
  if (!info || !info->GetStringWithoutPathExpansion(key, &value))
    return std::string();
  return value;
}

void Transport::onDataBearerDidStartListen(DataBearer* /*bearer*/) {
  FOR_EACH_OBSERVER(Observer, observers_, transportDidStartListening(this));
}

void Transport::onDataBearerDidStopListen(DataBearer* /*bearer*/) {
  FOR_EACH_OBSERVER(Observer, observers_, transportDidStopListening(this));
}

void Transport::onDataBearerDidAcceptNewDataBearer(DataBearer* /*listener*/,
                                                   DataBearer* accepted) {
  auto bearer = std::make_unique<MessageBearer>();
  bearer->set_app_id(app_id_);
  bearer->app_version(app_version_);
  bearer->SetDelegate(this);
  bearer->Attach(std::unique_ptr<DataBearer>(accepted));
  // bearers_ owns the object; the waiting list and the timer hold only this raw pointer, so both
  // must let go of it when the bearer is deleted.
  MessageBearer* waiting = bearer.get();
  bearers_.push_back(std::move(bearer));
  // At the limit the longest-waiting connection is closed to admit the new one, so stalled peers
  // do not keep newcomers out.
  if (awaiting_handshake_.size() >= kMaxConnectionsAwaitingHandshake) {
    CloseAwaiting(awaiting_handshake_.front().bearer,
                  "too many connections wait for their handshake");
  }
  awaiting_handshake_.push_back(
      {waiting, StartDeadline(kHandshakeDeadline, [this, waiting] {
         CloseAwaiting(waiting, "no handshake in time");
       })});
}

void Transport::onMessageBearerDidPassHandshake(MessageBearer* bearer) {
  StopAwaitingHandshake(bearer);
  if (active_) {
    bearer->Disconnect(kDisconnectReasonBusy);
    return;
  }
  active_ = bearer;
  client_authorized_ = false;
  authorization_requested_ = false;
  StartAuthorizationDeadline(kAuthorizationRequestDeadline,
                             "no authorisation request");
  FOR_EACH_OBSERVER(Observer, observers_, transportDidConnect(this));
}

void Transport::onMessageBearerWillDisconnectWithError(
    MessageBearer* /*bearer*/,
    Error* error) {
  LOG(INFO) << "Message bearer will be disconnected. " << error;
}

void Transport::onMessageBearerDidDisconnect(MessageBearer* bearer) {
  LOG(INFO) << "Message bearer disconnected.";
  auto it = std::find_if(bearers_.begin(), bearers_.end(),
                         [bearer](const std::unique_ptr<MessageBearer>& b) {
                           return b.get() == bearer;
                         });
  if (it == bearers_.end())
    return;
  // Deleted when this returns, after the observers heard of it.
  std::unique_ptr<MessageBearer> gone = std::move(*it);
  bearers_.erase(it);
  StopAwaitingHandshake(bearer);
  // A bearer turned away as busy or closed for a late handshake ends here too, and its end must
  // not clear the state of the active phone.
  if (bearer == active_) {
    active_ = nullptr;
    client_authorized_ = false;
    authorization_deadline_.reset();
    FOR_EACH_OBSERVER(Observer, observers_, transportDidDisconnect(this));
  }
}

void Transport::onMessageBearerDidReceiveMessage(
    MessageBearer* bearer,
    unsigned int msg_id,
    std::vector<signed char>& payload) {
  if (bearer != active_)
    return;
  if (!client_authorized_ && msg_id != kAuthComponentID)
    return;
  if (!client_authorized_ && !authorization_requested_) {
    // The first authorisation message swaps the request deadline for the answer deadline. Repeats
    // find the flag set and do not extend it, so a phone cannot stay by asking again and again.
    authorization_requested_ = true;
    StartAuthorizationDeadline(kAuthorizationAnswerDeadline,
                               "no authorisation answer");
  }
  ObserverListBase<Observer>::Iterator it(observers_);
  while (Observer* observer = it.GetNext()) {
    if (observer->msg_id() == msg_id)
      observer->transportDidReceiveMessage(this, msg_id, payload);
  }
}

}  // namespace transport
