// The host's TCP endpoint. It wraps every accepted connection in a message
// bearer, makes the first connection that passes the handshake the active
// phone, turns later ones away as busy, and delivers the active phone's
// messages to the observers whose component id equals the message id: only
// the authorisation channel until that phone has been accepted. Components
// and the application's bridge observe it and send through it. Every
// operation and notification runs on the host's main run loop.
//
// Anyone on the network may connect, so connections are held to deadlines
// (transport/peer_limits.h): a handshake soon after connecting, with few
// waiting at once, and for the active phone an authorisation request soon
// after its handshake and an answer in time.
#ifndef TRANSPORT_TRANSPORT_H_
#define TRANSPORT_TRANSPORT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop_timer.h"
#include "transport/data_bearer.h"
#include "transport/message_bearer.h"
#include "transport/socket_data_bearer.h"

namespace transport {

class Transport : public DataBearer::Delegate, public MessageBearer::Delegate {
 public:
  // Notifications are synchronous, in registration order; an observer may
  // add or remove observers while notified.
  class Observer {
   public:
    virtual ~Observer() = default;
    // The channel whose messages this observer receives; 0 is no channel.
    virtual unsigned int msg_id() const { return 0; }
    virtual void transportDidStartListening(Transport* /*transport*/) {}
    virtual void transportDidStopListening(Transport* /*transport*/) {}
    virtual void transportDidConnect(Transport* /*transport*/) {}
    virtual void transportDidDisconnect(Transport* /*transport*/) {}
    virtual void transportDidReceiveMessage(
        Transport* /*transport*/,
        unsigned int /*msg_id*/,
        const std::vector<signed char>& /*payload*/) {}
  };

  Transport();
  ~Transport() override;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Both are set before listening starts and copied into every connection.
  void set_app_id(uint32_t app_id) { app_id_ = app_id; }
  void set_app_version(const std::string& version) { app_version_ = version; }

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // Listens on |port| (0 lets the system choose), replacing the listener;
  // connections already accepted stay. True once the observers heard
  // transportDidStartListening; failures are logged.
  bool StartListen(unsigned short port);
  // Closes the listener; the observers hear transportDidStopListening.
  // Accepted connections stay open.
  void StopListen();
  // The listener's address; 0 and "" without one.
  unsigned short GetLocalPort() const;
  std::string GetLocalHost() const;

  // Sends the active phone the normal disconnect notice and forgets it at
  // once; observers hear no transportDidDisconnect for it. Nothing without
  // an active phone. An active phone that misses an authorisation deadline
  // is dropped the same way, except that the observers hear of it.
  void Disconnect();

  // Frames and sends to the active phone; |timeout| in seconds, -1 none.
  // Nothing without an active phone.
  void SendMsg(unsigned int msg_id,
               const std::vector<signed char>& payload,
               int timeout);
  void SendMsg(unsigned int msg_id, const std::vector<signed char>& payload);
  // For messages that are worthless late (sound): once more than
  // |max_waiting| of them wait to go out, the oldest are dropped, so that a
  // phone that stops reading neither fills the host's memory nor gets stale
  // sound first when it reads again. Other messages are never dropped.
  void SendRealTimeMsg(unsigned int msg_id,
                       const std::vector<signed char>& payload,
                       size_t max_waiting);

  // An active phone passed the handshake.
  bool IsConnected() const { return active_ != nullptr; }
  // Connections accepted and not yet closed, the active phone's and one
  // that Disconnect() let go among them.
  size_t connection_count() const { return bearers_.size(); }
  // Whether the active phone's authorisation was accepted; no effect
  // without an active phone.
  void SetClientAuthorized(bool authorized);

  // The active phone's address; 65535 and "" without one.
  unsigned short GetRemotePort() const;
  std::string GetRemoteHost() const;
  // Owned by the connection; null without an active phone.
  const base::Version* GetClientVersion() const;
  // "DeviceModel", "SystemName" and "SystemVersion" of the active phone's
  // information block; "" when any of them is missing.
  std::string GetClientPlatform() const;
  std::string GetClientSysName() const;
  std::string GetClientSysVersion() const;

  // DataBearer::Delegate:
  void onDataBearerDidStartListen(DataBearer* bearer) override;
  void onDataBearerDidStopListen(DataBearer* bearer) override;
  void onDataBearerDidAcceptNewDataBearer(DataBearer* listener,
                                          DataBearer* accepted) override;

  // MessageBearer::Delegate:
  void onMessageBearerDidPassHandshake(MessageBearer* bearer) override;
  void onMessageBearerWillDisconnectWithError(MessageBearer* bearer,
                                              Error* error) override;
  void onMessageBearerDidDisconnect(MessageBearer* bearer) override;
  void onMessageBearerDidReceiveMessage(
      MessageBearer* bearer,
      unsigned int msg_id,
      std::vector<signed char>& payload) override;

 private:
  // A connection that has not passed its handshake, oldest first.
  struct AwaitingHandshake {
    MessageBearer* bearer;
    std::unique_ptr<cf::RunLoopTimer> deadline;
  };

  std::string GetClientInfoString(const char* key) const;
  void StopAwaitingHandshake(MessageBearer* bearer);
  // Closes a connection that has not handshaken; it may be gone on return.
  void CloseAwaiting(MessageBearer* bearer, const char* why);
  // (Re)starts the active phone's authorisation deadline, `after` from now.
  void StartAuthorizationDeadline(cf::Duration after, const char* missing);
  void DropUnauthorizedPhone(const char* missing);

  std::unique_ptr<SocketDataBearer> listener_;
  std::vector<std::unique_ptr<MessageBearer>> bearers_;
  MessageBearer* active_ = nullptr;
  bool client_authorized_ = false;
  // Whether the active phone has spoken on the authorisation channel.
  bool authorization_requested_ = false;
  std::unique_ptr<cf::RunLoopTimer> authorization_deadline_;
  std::deque<AwaitingHandshake> awaiting_handshake_;
  ObserverList<Observer> observers_;
  uint32_t app_id_ = 0;
  std::string app_version_;
};

}  // namespace transport

#endif  // TRANSPORT_TRANSPORT_H_
