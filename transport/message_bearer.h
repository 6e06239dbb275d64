// The host's side of one accepted connection. It owns the connection's data
// bearer, cuts the bytes it receives into frames, answers the peer's
// handshake, then hands every message to its delegate (the transport), frames
// outgoing messages and sends the disconnect notice. Main run loop only.
#ifndef TRANSPORT_MESSAGE_BEARER_H_
#define TRANSPORT_MESSAGE_BEARER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/data_bearer.h"
#include "transport/handshake.h"

class DictionaryValue;

namespace base {
class Version;
}

namespace transport {

class ProtocolDecoder;
class ProtocolEncoder;

class MessageBearer : public DataBearer::Delegate {
 public:
  // Notifications are synchronous. Only inside onMessageBearerDidDisconnect
  // may the receiver delete the bearer.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The peer's handshake matched and the host's was sent.
    virtual void onMessageBearerDidPassHandshake(MessageBearer* /*bearer*/) {}
    // |error| lives for the call only; null for an orderly close.
    virtual void onMessageBearerWillDisconnectWithError(
        MessageBearer* /*bearer*/,
        Error* /*error*/) {}
    virtual void onMessageBearerDidDisconnect(MessageBearer* /*bearer*/) {}
    // Any message after the handshake, whatever its id.
    virtual void onMessageBearerDidReceiveMessage(
        MessageBearer* /*bearer*/,
        unsigned int /*msg_id*/,
        std::vector<signed char>& /*payload*/) {}
  };

  MessageBearer();
  ~MessageBearer() override;
  MessageBearer(const MessageBearer&) = delete;
  MessageBearer& operator=(const MessageBearer&) = delete;

  void SetDelegate(Delegate* delegate) { delegate_ = delegate; }
  // The id the peer's handshake must carry.
  void set_app_id(uint32_t app_id) { app_id_ = app_id; }
  // The host's version text, for example "2.0.1.17"; absent parts are 0.
  void app_version(const std::string& version);

  // Takes |data_bearer| and becomes its delegate, with a fresh decoder and
  // encoder.
  void Attach(std::unique_ptr<DataBearer> data_bearer);

  // Frames |payload| for |msg_id|; |timeout| in seconds, -1 for none. A
  // payload too large for a frame is logged and nothing is sent.
  void SendMsg(unsigned int msg_id,
               const std::vector<signed char>& payload,
               int timeout);
  void SendMsg(unsigned int msg_id, const std::vector<signed char>& payload);
  // For real-time messages: once more than |max_waiting| of them wait to go
  // out, the oldest are dropped.
  void SendRealTimeMsg(unsigned int msg_id,
                       const std::vector<signed char>& payload,
                       size_t max_waiting);

  // Sends the disconnect notice with |reason|, then closes once it is out.
  void Disconnect(unsigned int reason);
  // Closes at once, sending nothing. The delegate hears of it and may have
  // deleted the bearer by the time this returns.
  void Close();

  // Null until a matching handshake arrived.
  const base::Version* GetClientVersion() const {
    return client_version_.get();
  }
  // Null unless the peer is "2.0" or later and sent a readable block.
  const DictionaryValue* GetClientInfo() const { return client_info_.get(); }
  // Null before Attach.
  const DataBearer* data_bearer() const { return data_bearer_.get(); }

  // DataBearer::Delegate:
  void onDataBearerDidConnect(DataBearer* bearer) override;
  void onDataBearerWillDisconnectWithError(DataBearer* bearer,
                                           Error* error) override;
  void onDataBearerDidDisconnect(DataBearer* bearer) override;
  void onDataBearerDidReceiveData(DataBearer* bearer,
                                  std::vector<signed char>& data) override;

 private:
  // The frame of |payload|, or nothing (logged) when it is too large.
  std::optional<std::vector<signed char>> Frame(
      unsigned int msg_id,
      const std::vector<signed char>& payload);
  void OnHandshake(const std::vector<signed char>& payload);
  // Answers a peer that is turned away, then closes.
  void RefuseHandshake();
  void SendHandshake();

  Delegate* delegate_ = nullptr;
  std::unique_ptr<DataBearer> data_bearer_;
  std::unique_ptr<ProtocolDecoder> decoder_;
  std::unique_ptr<ProtocolEncoder> encoder_;
  uint32_t app_id_ = 0;
  VersionWords version_{};
  bool handshake_passed_ = false;
  // Set once this bearer asked for its connection to close: frames that
  // arrived with the one that closed it must not act on it any more.
  bool disconnecting_ = false;
  std::unique_ptr<base::Version> client_version_;
  std::unique_ptr<DictionaryValue> client_info_;
};

}  // namespace transport

#endif  // TRANSPORT_MESSAGE_BEARER_H_
