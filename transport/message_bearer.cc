/*
 * Turns one connection's byte stream into messages and back. Bytes arriving from the data bearer
 * are collected by the decoder and taken out frame by frame; until the handshake has passed, only
 * a handshake message is acted on, and after that each frame goes to the delegate. Outgoing
 * payloads pass through Frame and then to the data bearer. Attach must come before any sending,
 * and the app id and version must be set before the peer's handshake arrives, since the check and
 * the reply use them. Once disconnecting_ is set, received bytes are ignored.
 */
#include "transport/message_bearer.h"

#include "base/logging.h"
#include "base/sys_info.h"
#include "base/values.h"
#include "base/version.h"
#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"
#include "transport/transport_constants.h"

namespace transport {

namespace {

// All bearers run on the main run loop and copy a payload out before
// dispatching it, so one receive buffer serves them all.
char* DecodeBuffer() {
  // decode() is not told the buffer's size, so this size must cover the largest payload the
  // decoder can yield.
  static std::vector<char> buffer(kMaxReceivePayloadSize);
  return buffer.data();
}

}  // namespace

MessageBearer::MessageBearer() = default;

MessageBearer::~MessageBearer() {
  // The data bearer may report its closing while it is destroyed; nobody is
  // left to hear it.
  if (data_bearer_)
    data_bearer_->SetDelegate(nullptr);
}

void MessageBearer::app_version(const std::string& version) {
  std::unique_ptr<base::Version> parsed(
      base::Version::GetVersionFromString(version));
  CHECK(parsed) << version;
  version_ = {};
  if (parsed) {
    version_ = {parsed->major(), parsed->minor(), parsed->patch(),
                parsed->build()};
  }
}

void MessageBearer::Attach(std::unique_ptr<DataBearer> data_bearer) {
  // A fresh decoder keeps a partial frame from an earlier connection from being joined to the new
  // one's first bytes.
  decoder_ = std::make_unique<ProtocolDecoder>();
  encoder_ = std::make_unique<ProtocolEncoder>();
  if (data_bearer_)
    data_bearer_->SetDelegate(nullptr);
  // The assignment destroys the previous bearer, which is why its delegate was cleared first: its
  // closing would otherwise be reported as the new connection's.
  data_bearer_ = std::move(data_bearer);
  if (data_bearer_)
    data_bearer_->SetDelegate(this);
}

std::optional<std::vector<signed char>> MessageBearer::Frame(
    unsigned int msg_id,
    const std::vector<signed char>& payload) {
  // The send methods use data_bearer_ without a check of their own; they rely on getting no frame
  // when it is null.
  if (!encoder_ || !data_bearer_)
    return std::nullopt;
  unsigned long frame_length = 0;
  if (!encoder_->encode(msg_id, reinterpret_cast<const char*>(payload.data()),
                        payload.size(), &frame_length)) {
    LOG(ERROR) << "Couldn't encode";
    if (!encoder_->frame().empty())
      LOG(ERROR) << "Couldn't copy";
    return std::nullopt;
  }
  const std::vector<uint8_t>& frame = encoder_->frame();
  const signed char* bytes = reinterpret_cast<const signed char*>(frame.data());
  // The encoder owns the frame, so the caller gets its own copy.
  return std::vector<signed char>(bytes, bytes + frame.size());
}

void MessageBearer::SendMsg(unsigned int msg_id,
                            const std::vector<signed char>& payload,
                            int timeout) {
  if (std::optional<std::vector<signed char>> frame = Frame(msg_id, payload))
    data_bearer_->SendData(*frame, timeout);
}

void MessageBearer::SendRealTimeMsg(unsigned int msg_id,
                                    const std::vector<signed char>& payload,
                                    size_t max_waiting) {
  if (std::optional<std::vector<signed char>> frame = Frame(msg_id, payload))
    data_bearer_->SendRealTimeData(*frame, max_waiting);
}

void MessageBearer::SendMsg(unsigned int msg_id,
                            const std::vector<signed char>& payload) {
  SendMsg(msg_id, payload, -1);
}

void MessageBearer::Disconnect(unsigned int reason) {
  std::vector<signed char> notice(4);
  WriteLE32(reinterpret_cast<uint8_t*>(notice.data()), reason);
  // The notice must be handed over before DisconnectAfterWriting, which closes once pending data
  // is out.
  SendMsg(kTransportMsgDisconnect, notice, -1);
  disconnecting_ = true;
  if (data_bearer_)
    data_bearer_->DisconnectAfterWriting();
}

void MessageBearer::Close() {
  // Set before the call below, because the delegate may delete this bearer during it and no member
  // may be touched afterwards.
  disconnecting_ = true;
  if (data_bearer_)
    data_bearer_->Disconnect();
}

void MessageBearer::onDataBearerDidConnect(DataBearer* /*bearer*/) {
  if (data_bearer_)
    data_bearer_->ReceiveData();
}

void MessageBearer::onDataBearerWillDisconnectWithError(DataBearer* /*bearer*/,
                                                        Error* error) {
  if (delegate_)
    delegate_->onMessageBearerWillDisconnectWithError(this, error);
}

void MessageBearer::onDataBearerDidDisconnect(DataBearer* /*bearer*/) {
  // The delegate may delete this bearer here; nothing may follow.
  if (delegate_)
    delegate_->onMessageBearerDidDisconnect(this);
}

void MessageBearer::onDataBearerDidReceiveData(DataBearer* /*bearer*/,
                                               std::vector<signed char>& data) {
  if (!decoder_ || disconnecting_)
    return;
  decoder_->collect(reinterpret_cast<const char*>(data.data()), data.size());
  char* buffer = DecodeBuffer();
  unsigned int msg_id = 0;
  unsigned long length = 0;
  // One read may hold several frames, or only part of one. The flag is tested before each decode
  // because handling the previous frame may have begun a disconnect.
  while (!disconnecting_ && decoder_->decode(&msg_id, buffer, &length)) {
    std::vector<signed char> payload(buffer, buffer + length);
    // Before the handshake, other ids are dropped silently; after it, even a second handshake
    // message goes to the delegate.
    if (handshake_passed_) {
      if (delegate_)
        delegate_->onMessageBearerDidReceiveMessage(this, msg_id, payload);
    } else if (msg_id == kTransportMsgHandshake) {
      OnHandshake(payload);
    }
  }
}

void MessageBearer::OnHandshake(const std::vector<signed char>& payload) {
  if (payload.size() < kPhoneHandshakePrefixSize) {
    LOG(INFO) << "Handshake of " << payload.size() << " bytes is too short.";
    RefuseHandshake();
    return;
  }
  uint32_t peer_id = 0;
  uint32_t pin = 0;
  ReadHandshakeWord(payload, 0, &peer_id);
  ReadHandshakeWord(payload, 5, &pin);
  // Only the id decides acceptance; the peer's version merely decides whether an info block is
  // read.
  if (peer_id != app_id_) {
    LOG(INFO) << "Versions are not compatible. Client: " << peer_id;
    RefuseHandshake();
    return;
  }
  LOG(INFO) << "Handshake passed.";
  client_version_ = ReadHandshakeVersion(payload);
  LOG(INFO) << "PIN: " << pin;
  LOG(INFO) << "Client v" << client_version_->GetString();
  client_info_.reset();
  if (client_version_->CompareToString(kNewerFormsVersion) >= 0)
    client_info_ = ReadHandshakeInfo(payload, kPhoneHandshakePrefixSize);
  // Frames left in the same read now reach the delegate. The reply goes out before the delegate is
  // told, so anything the delegate sends follows it.
  handshake_passed_ = true;
  SendHandshake();
  if (delegate_)
    delegate_->onMessageBearerDidPassHandshake(this);
}

void MessageBearer::RefuseHandshake() {
  SendHandshake();
  Disconnect(kDisconnectReasonIncompatible);
}

void MessageBearer::SendHandshake() {
  std::unique_ptr<DictionaryValue> info = CreateHandshakeInfo(
      app_id_, version_, base::SysInfo::OperatingSystemName(),
      base::SysInfo::OperatingSystemVersion());
  SendMsg(kTransportMsgHandshake,
          EncodeHandshake(
              {app_id_, version_[0], version_[1], version_[2], version_[3]},
              info.get()));
}

}  // namespace transport
