/*
 * Plays the host to one phone from a loopback listener. Each Poll() goes as far as what has
 * arrived allows: it accepts a connection if there is none yet, reads, then answers the first
 * handshake and the first authorisation request in the peer's record. Nothing happens between
 * calls, so a test keeps calling Poll() while the phone's own loop runs.
 */
#include "tests/peer/scripted_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "base/values.h"
#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "transport/handshake.h"
#include "transport/transport_constants.h"

namespace transport {
namespace test {

namespace {

constexpr unsigned int kAuthRequest = 1;
constexpr unsigned int kAuthResult = 2;
constexpr unsigned int kAccepted = 1;

}  // namespace

ScriptedHost::ScriptedHost(const VersionWords& version, std::string system_name)
    : version_(version), system_name_(std::move(system_name)) {
  // Non-blocking, so that AcceptPeer() in Poll() returns null at once when no phone is waiting.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port in address is still 0, so bind() takes a free one and getsockname() writes it back.
  // On a failure port_ stays 0 and the destructor closes any socket that was made.
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
    return;
  }
  port_ = ntohs(address.sin_port);
}

ScriptedHost::~ScriptedHost() {
  if (listener_ >= 0)
    close(listener_);
}

void ScriptedHost::Poll() {
  if (!peer_)
    peer_ = AcceptPeer(listener_);
  if (!peer_)
    return;
  peer_->Poll();
  if (!answered_handshake_ && !Received(kTransportMsgHandshake).empty()) {
    // Received() keeps returning the same handshake, so without the flag each later Poll() would
    // answer it again.
    answered_handshake_ = true;
    // A host older than 2.0 sends the prefix alone.
    std::unique_ptr<DictionaryValue> info;
    if (version_[0] >= 2)
      info = CreateHandshakeInfo(LUMORA_APP_ID, version_, system_name_, "6.1");
    Send(kTransportMsgHandshake,
         EncodeHandshake({LUMORA_APP_ID, version_[0], version_[1], version_[2],
                          version_[3]},
                         info.get()));
  }
  if (answered_authorization_)
    return;
  for (const std::vector<signed char>& request : Received(kAuthComponentID)) {
    component::MessageParser msg(reinterpret_cast<const char*>(request.data()),
                                 static_cast<int>(request.size()), false);
    // Other messages on the channel are passed over; they stay in the record for the test to read.
    if (msg.type() != kAuthRequest)
      continue;
    answered_authorization_ = true;
    component::MessageParser result(kAuthResult);
    component::AuthResponseParser::Write(&result, kAccepted);
    Send(kAuthComponentID, component::MessageBytes(result));
    return;
  }
}

std::vector<std::vector<signed char>> ScriptedHost::Received(
    unsigned int id) const {
  std::vector<std::vector<signed char>> payloads;
  if (!peer_)
    return payloads;
  for (const ScriptedPeer::Message& message : peer_->received()) {
    if (message.id == id)
      payloads.push_back(message.payload);
  }
  return payloads;
}

void ScriptedHost::Send(unsigned int id,
                        const std::vector<signed char>& payload) {
  if (peer_)
    peer_->SendMessage(id, payload);
}

void ScriptedHost::Close() {
  if (peer_)
    peer_->Close();
}

}  // namespace test
}  // namespace transport
