// Feeds arbitrary messages from a host to the phone, through its frame
// decoder and everything behind it: the handshake answer, disconnect
// notices, the authorisation answer and the video, audio and action
// channels. The first byte chooses whether a valid handshake answer (of an
// older or a newer host) and a valid authorisation answer come first; then
// each message is a channel byte, a 16-bit little-endian length and that
// many payload bytes. The phone's connection is real (127.0.0.1); what the
// host sends is handed to the phone as the socket would hand it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "LumoraiPhone/Sources/action/ActionComponent.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "base/logging.h"
#include "base/values.h"
#include "components/auth_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/socket.h"
#include "platform/cf/test_util.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/peer/scripted_peer.h"
#include "transport/handshake.h"
#include "transport/protocol_encoder.h"
#include "transport/transport_constants.h"

namespace {

constexpr unsigned int kChannels[] = {
    transport::kTransportMsgHandshake, transport::kTransportMsgDisconnect,
    transport::kAuthComponentID,       transport::kVideoComponentID,
    transport::kAudioComponentID,      transport::kActionComponentID,
};

int& ListenerFd() {
  static int fd = -1;
  return fd;
}

// The settings and private files go to folders of the fuzzer's own, and the
// phone connects to a listener on 127.0.0.1; its port, or 0.
uint16_t SetUp() {
  static const uint16_t port = []() -> uint16_t {
    const char* dir = fuzz::RunFolder();
    if (!dir)
      return 0;
    // The phone logs each refusal; at fuzzing speed that is only noise.
    logging::SetMinLogLevel(logging::FATAL);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);
    setenv("LUMORA_RUNTIME_DIR", dir, 1);
    const int listener =
        socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    cf::SocketAddress address = cf::LoopbackAddress(AF_INET, 0);
    if (listener < 0 || bind(listener, address.get(), address.length) != 0 ||
        listen(listener, 16) != 0)
      return 0;
    address.length = sizeof(address.storage);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address.storage),
                &address.length);
    ListenerFd() = listener;
    return cf::PortOf(address);
  }();
  return port;
}

std::vector<signed char> Frame(transport::ProtocolEncoder* encoder,
                               unsigned int id,
                               const std::vector<signed char>& payload) {
  unsigned long length = 0;
  if (!encoder->encode(id, reinterpret_cast<const char*>(payload.data()),
                       payload.size(), &length))
    return {};
  return std::vector<signed char>(encoder->frame().begin(),
                                  encoder->frame().end());
}

std::vector<signed char> HostHandshake(bool newer) {
  const transport::VersionWords version =
      newer ? transport::test::PeerVersion(2, 0, 1, 17)
            : transport::test::PeerVersion(1, 2, 0, 9);
  std::unique_ptr<DictionaryValue> info =
      newer ? transport::CreateHandshakeInfo(LUMORA_APP_ID, version, "Linux",
                                             "6.1")
            : nullptr;
  return transport::EncodeHandshake(
      {LUMORA_APP_ID, version[0], version[1], version[2], version[3]},
      info.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t port = SetUp();
  if (port == 0)
    abort();
  if (size < 1)
    return 0;
  cf::RunLoop* loop = cf::RunLoop::Current();
  phone::AuthorizationTransport transport(LUMORA_APP_ID);
  phone::VideoComponent video(&transport, transport::kVideoComponentID);
  phone::LumoraAudioComponent audio(&transport, transport::kAudioComponentID);
  phone::ActionComponent action(&transport, transport::kActionComponentID);
  transport.connectToAddress(htonl(INADDR_LOOPBACK), port);
  std::unique_ptr<transport::test::ScriptedPeer> host;
  cf::RunUntil(loop, [&] {
    if (!host)
      host = transport::test::AcceptPeer(ListenerFd());
    if (host)
      host->Poll();
    return host && !host->received().empty();
  });
  if (!host)
    abort();

  transport::ProtocolEncoder encoder;
  auto deliver = [&](unsigned int id, const std::vector<signed char>& payload) {
    transport.dataSenderReceiveData(nullptr, Frame(&encoder, id, payload));
    cf::RunPendingPasses(loop);
    host->Poll();
  };
  if (data[0] & 1)
    deliver(transport::kTransportMsgHandshake, HostHandshake(data[0] & 2));
  if (data[0] & 4) {
    component::MessageParser answer(2);
    component::AuthResponseParser::Write(&answer, 1);
    deliver(transport::kAuthComponentID, component::MessageBytes(answer));
  }
  for (const fuzz::Message& message :
       fuzz::SplitMessages(data + 1, size - 1, /*with_channel=*/true)) {
    deliver(
        kChannels[message.channel % std::size(kChannels)],
        std::vector<signed char>(message.bytes.begin(), message.bytes.end()));
  }
  transport.disconnect();
  cf::RunPendingPasses(loop);
  return 0;
}
