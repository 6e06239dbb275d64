// lumora-demo-phone: the phone's streaming engine without its screens, for
// `./lumora demo`. It connects to a host by address and port, asks to be
// authorised, and once accepted streams its camera and microphone (the
// synthetic camera and a test tone) and plays what the host sends; it
// prints what happens and stops after the given number of seconds.
//
// usage: lumora-demo-phone --host ADDRESS --port N [--seconds S]
//                          [--speaker-wav FILE]

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/transport/TransportDelegate.h"
#include "LumoraiPhone/Sources/video/camera_descriptions.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "base/logging.h"
#include "lumora_build_config.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/phone_audio/backend.h"
#include "transport/transport_constants.h"

namespace {

// What the application delegate would show, reduced to printing.
class DemoDelegate : public phone::TransportDelegate {
 public:
  void transportWillConnect(phone::BaseTransport*) override {
    if (!announced_) {
      std::printf("phone: connected; asking the host to authorise\n");
      std::fflush(stdout);
      announced_ = true;
    }
  }
  void transportDidConnect(phone::BaseTransport*) override {
    std::printf("phone: authorised; streaming\n");
    std::fflush(stdout);
    connected_ = true;
  }
  void transportDidDisconnect(phone::BaseTransport*) override {
    std::printf("phone: disconnected\n");
    std::fflush(stdout);
    done_ = true;
  }
  void connectFailedWithCode(int code) override {
    std::printf("phone: connection failed (%d)\n", code);
    std::fflush(stdout);
    done_ = true;
    failed_ = true;
  }
  void connectionErrorWithCode(int code) override {
    std::printf("phone: connection error (%d)\n", code);
    std::fflush(stdout);
    done_ = true;
  }
  bool done() const { return done_; }
  bool failed() const { return failed_; }

 private:
  bool announced_ = false;
  bool connected_ = false;
  bool done_ = false;
  bool failed_ = false;
};

// Describes the cameras in the settings, as the phone's camera detection
// does on its first start, and chooses the medium preset, as the camera
// settings screen would, so the video component can start one.
void StoreCameraSettings() {
  phone::Settings::setArray(
      phone::DescribeCameras({avcapture::kSessionPresetLow,
                              avcapture::kSessionPresetMedium,
                              avcapture::kSessionPresetHigh}),
      phone::kSettingVideoHardwareInfo);
  phone::Settings::setString(avcapture::kSessionPresetMedium,
                             phone::kSettingCameraPreset);
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  double seconds = 10;
  std::string speaker_wav;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--host"))
      host = argv[i + 1];
    else if (!std::strcmp(argv[i], "--port"))
      port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds"))
      seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--speaker-wav"))
      speaker_wav = argv[i + 1];
  }
  in_addr address;
  if (port <= 0 || port > 65535 ||
      inet_pton(AF_INET, host.c_str(), &address) != 1) {
    std::fprintf(stderr,
                 "usage: lumora-demo-phone --host ADDRESS --port N "
                 "[--seconds S] [--speaker-wav FILE]\n");
    return 2;
  }
  logging::SetMinLogLevel(logging::WARNING);
  defaults::UserDefaults::SetStandardProgram("LumoraiPhone");
  phone::Settings::initialize();
  StoreCameraSettings();

  // The phone's audio hardware: a 440 Hz tone as the microphone; what the
  // loudspeaker plays can go to a WAV file.
  phone_audio::Backend audio_hardware(phone_audio::Backend::Clock::kRealTime);
  if (!speaker_wav.empty() && !audio_hardware.SetSpeakerWav(speaker_wav))
    std::fprintf(stderr, "phone: cannot write %s\n", speaker_wav.c_str());

  cf::RunLoop* loop = cf::RunLoop::Current();
  phone::AuthorizationTransport transport(LUMORA_APP_ID);
  DemoDelegate delegate;
  transport.registerReceiver(&delegate);
  phone::LumoraAudioComponent audio(&transport, transport::kAudioComponentID);
  phone::VideoComponent video(&transport, transport::kVideoComponentID);

  std::printf("phone: connecting to %s:%d\n", host.c_str(), port);
  std::fflush(stdout);
  transport.connectToAddress(address.s_addr, static_cast<uint16_t>(port));

  const cf::Duration end = loop->Now() + cf::Seconds(seconds);
  cf::RunLoopTimer ticker(loop, loop->Now() + cf::Seconds(0.1),
                          cf::Seconds(0.1), [&] {
                            if (delegate.done() || loop->Now() >= end)
                              loop->Stop();
                          });
  ticker.Add({cf::kCommonModes});
  loop->Run();
  transport.disconnect();
  transport.unregisterReceiver(&delegate);
  return delegate.failed() ? 1 : 0;
}
