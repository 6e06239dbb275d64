// Feeds arbitrary messages from a phone that passed the handshake to the
// host's components (authorisation, video, audio, action) and its transport.
// The first byte chooses the phone's version (older or newer forms) and
// whether it is authorised; then each message is a channel byte, a 16-bit
// little-endian length and that many payload bytes. Whatever arrives, the
// host must handle it within its limits and survive the phone's leaving.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "components/action/action_component.h"
#include "components/audio/host/audio_component.h"
#include "components/auth/auth_component.h"
#include "components/video/host/video_component.h"
#include "lumora_build_config.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

constexpr unsigned int kChannels[] = {
    transport::kAuthComponentID,       transport::kVideoComponentID,
    transport::kAudioComponentID,      transport::kActionComponentID,
    transport::kTransportMsgHandshake, transport::kTransportMsgDisconnect,
};

// No audio system and no frame file: the fuzzer reaches nothing outside.
bool UseAnEmptyRuntimeFolder() {
  static const bool set = [] {
    // The host logs each refusal; at fuzzing speed that is only noise.
    logging::SetMinLogLevel(logging::FATAL);
    const char* dir = fuzz::RunFolder();
    return dir && setenv(runtime_dir::kOverrideVariable, dir, 1) == 0;
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !UseAnEmptyRuntimeFolder())
    return 0;
  transport::Transport transport;
  transport::test::ConfigureAsHost(&transport);
  component::AuthComponent auth(&transport, transport::kAuthComponentID);
  component::VideoComponent video(&transport, transport::kVideoComponentID);
  component::AudioComponent audio(&transport, transport::kAudioComponentID);
  component::ActionComponent action(&transport, transport::kActionComponentID);
  std::unique_ptr<transport::test::HostHarness> harness =
      transport::test::MakeFakeHarness(&transport);

  transport::test::ScriptedPeer* phone = harness->ConnectPhone();
  phone->SendHandshake(LUMORA_APP_ID,
                       data[0] & 1 ? transport::test::PeerVersion(2, 0, 1)
                                   : transport::test::PeerVersion(1, 2, 0),
                       1, nullptr);
  harness->RunUntil([&] { return transport.IsConnected(); });
  if (!transport.IsConnected())
    abort();
  transport.SetClientAuthorized(data[0] & 2);

  for (const fuzz::Message& message :
       fuzz::SplitMessages(data + 1, size - 1, /*with_channel=*/true)) {
    phone->SendMessage(
        kChannels[message.channel % std::size(kChannels)],
        std::vector<signed char>(message.bytes.begin(), message.bytes.end()));
    harness->RunPending();
  }
  phone->Close();
  harness->RunPending();
  return 0;
}
