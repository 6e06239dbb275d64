// Feeds arbitrary bytes to the host's side of a connection: as the raw
// stream, as the payload of the peer's handshake, or as framed messages of
// chosen ids after a passed handshake. Nothing may crash, leak or read out of
// bounds, whatever the transport then does with the connection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "lumora_build_config.h"
#include "tests/peer/fake_connection.h"
#include "tests/peer/host_harness.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

const unsigned int kIds[] = {
    transport::kTransportMsgHandshake, transport::kTransportMsgDisconnect,
    transport::kAuthComponentID,       transport::kVideoComponentID,
    transport::kAudioComponentID,      transport::kActionComponentID,
};

// Reads every message it is given, as a component would.
class Reader : public transport::Transport::Observer {
 public:
  explicit Reader(unsigned int msg_id) : msg_id_(msg_id) {}
  unsigned int msg_id() const override { return msg_id_; }
  void transportDidReceiveMessage(
      transport::Transport* transport,
      unsigned int,
      const std::vector<signed char>& payload) override {
    // The first byte of a message decides whether the phone is accepted.
    if (!payload.empty())
      transport->SetClientAuthorized(payload[0] & 1);
  }

 private:
  unsigned int msg_id_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::FATAL);
    return true;
  }();
  (void)quiet;
  if (size < 1)
    return 0;
  const uint8_t mode = data[0] % 3;
  const std::vector<uint8_t> rest(data + 1, data + size);

  transport::Transport host;
  transport::test::ConfigureAsHost(&host);
  Reader auth(transport::kAuthComponentID);
  Reader video(transport::kVideoComponentID);
  host.AddObserver(&auth);
  host.AddObserver(&video);

  transport::test::FakeConnection connection;
  host.onDataBearerDidAcceptNewDataBearer(nullptr,
                                          connection.TakeBearer().release());
  connection.Open();
  transport::test::ScriptedPeer& peer = connection.peer();
  if (mode == 0) {
    peer.SendBytes(rest);
  } else if (mode == 1) {
    peer.SendMessage(transport::kTransportMsgHandshake,
                     std::vector<signed char>(rest.begin(), rest.end()));
  } else {
    peer.SendHandshake(LUMORA_APP_ID, {2, 0, 1, 17}, 0, nullptr);
    // Each message: an id selector, a length byte, then up to that many
    // bytes.
    for (size_t at = 0; at + 2 <= rest.size();) {
      const unsigned int id = kIds[rest[at] % std::size(kIds)];
      const size_t length =
          std::min<size_t>(rest[at + 1], rest.size() - at - 2);
      const uint8_t* body = rest.data() + at + 2;
      peer.SendMessage(id, std::vector<signed char>(body, body + length));
      at += 2 + length;
    }
  }
  connection.Pump();
  connection.Pump();
  connection.PeerClose();
  host.RemoveObserver(&auth);
  host.RemoveObserver(&video);
  return 0;
}
