// lumora-demo-host: the host's streaming chain without its user interface,
// for `./lumora demo`. It listens on 127.0.0.1's port, allows a phone once
// (as a user answering the authorisation dialog would), decodes its
// pictures, writes them into the shared-memory frame file for capture
// applications, plays its sound into the virtual microphone and sends it
// the virtual headphone's sound (when tonquayd runs), and prints once a
// second what has arrived.
//
// usage: lumora-demo-host [--port N] [--seconds S]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "components/audio/host/audio_component.h"
#include "components/auth/auth_component.h"
#include "components/video/host/video_component.h"
#include "components/video/host/video_driver.h"
#include "lumora_build_config.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

// The handler does nothing but set this flag; the ticker in main reads it once a second, so a
// signal can take about that long to end the program.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

// What the application's bridge would do, reduced to printing.
class DemoBridge : public transport::Transport::Observer,
                   public component::AuthComponent::Observer,
                   public component::VideoComponent::Observer,
                   public component::AudioComponent::Observer {
 public:
  // Takes the address of the auth pointer because the bridge is built before the auth component;
  // the pointer is read only when a phone asks to connect.
  DemoBridge(component::AuthComponent** auth, component::AudioDriver* audio)
      : auth_(auth), audio_(audio) {}

  void transportDidConnect(transport::Transport* transport) override {
    std::printf("host: phone connected from %s (%s %s)\n",
                transport->GetRemoteHost().c_str(),
                transport->GetClientSysName().c_str(),
                transport->GetClientSysVersion().c_str());
    std::fflush(stdout);
  }
  void transportDidDisconnect(transport::Transport*) override {
    // The units stop before the audio component ends its threads.
    StopAudio();
    std::printf("host: phone disconnected after %d pictures\n", pictures_);
    std::fflush(stdout);
    // Only a mark: the ticker sees it on its next tick and stops the run loop, so the program
    // serves one connection and ends.
    disconnected_ = true;
  }
  void authComponentDidReceiveAuthData(
      component::AuthComponent*,
      const component::AuthData& data) override {
    std::printf("host: \"%s\" asks to connect; allowing once\n",
                data.name.c_str());
    std::fflush(stdout);
    // The dialog's answer comes on a later turn of the run loop.
    component::AuthComponent* auth = *auth_;
    cf::RunLoop::Current()->Post([auth] { auth->Accept(); });
  }
  void authComponentDidAccept(component::AuthComponent*) override {
    // Remembers Open alone, not Start. If the units open but do not start, StopAudio still closes
    // them.
    audio_open_ = audio_->Open();
    if (audio_open_ && audio_->Start())
      std::printf("host: audio units started on the virtual devices\n");
    else
      std::printf("host: no virtual audio devices (is tonquayd running?)\n");
    std::fflush(stdout);
  }
  void audioComponentHasSampleBuffer(
      component::AudioComponent*,
      const component::AudioPacketData& packet) override {
    // Source 1 counts as sound from the phone, any other value as sound going to it.
    ++(packet.source == 1 ? phone_blocks_ : desktop_blocks_);
  }
  void videoComponentHasFrame(component::VideoComponent*,
                              const component::VideoFrameData& frame) override {
    ++pictures_;
    width_ = frame.width;
    height_ = frame.height;
  }

  // Silent when nothing has arrived since the last line. The counters only grow, so comparing
  // their sum is enough: 30 pictures with 40 and 40 blocks print once at 110, and not again until
  // one of them rises.
  void PrintProgress() {
    const int total = pictures_ + phone_blocks_ + desktop_blocks_;
    if (total == printed_)
      return;
    std::printf(
        "host: %d pictures, last %ux%u, in the frame file; sound blocks: "
        "%d from the phone, %d to it\n",
        pictures_, width_, height_, phone_blocks_, desktop_blocks_);
    std::fflush(stdout);
    printed_ = total;
  }
  bool disconnected() const { return disconnected_; }
  // Runs on disconnection and again at the end of main; the flag makes the second call do nothing,
  // and also covers a run in which audio never opened.
  void StopAudio() {
    if (!audio_open_)
      return;
    audio_->Stop();
    audio_->Close();
    audio_open_ = false;
  }

 private:
  component::AuthComponent** auth_;
  component::AudioDriver* audio_;
  bool audio_open_ = false;
  int pictures_ = 0;
  int phone_blocks_ = 0;
  int desktop_blocks_ = 0;
  int printed_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  bool disconnected_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned short port = 0;
  // Zero, the default, means no time limit; the ticker tests for it.
  double seconds = 0;
  // Arguments are read in pairs: an unknown pair is skipped, and a last flag without a value is
  // ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port"))
      port = static_cast<unsigned short>(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--seconds"))
      seconds = std::atof(argv[i + 1]);
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  logging::SetMinLogLevel(logging::WARNING);

  cf::RunLoop* loop = cf::RunLoop::Current();
  // Locals are destroyed in reverse order, so the components declared below go before the
  // transport and the bridge that they were given.
  transport::Transport transport;
  transport.set_app_id(LUMORA_APP_ID);
  transport.set_app_version(LUMORA_HOST_VERSION);

  component::AuthComponent* auth_ptr = nullptr;
  component::IOKitAudioDriver audio_driver;
  // auth_ptr is still null here. It is filled in a few lines below, before listening starts and
  // the loop runs, so the bridge finds it set when a request comes.
  DemoBridge bridge(&auth_ptr, &audio_driver);
  transport.AddObserver(&bridge);
  component::AuthComponent auth(&transport, transport::kAuthComponentID);
  auth_ptr = &auth;
  auth.AddObserver(&bridge);
  component::VideoComponent video(&transport, transport::kVideoComponentID);
  component::VideoDriver driver;
  video.AddObserver(&bridge);
  video.AddObserver(&driver);
  component::AudioComponent audio(&transport, transport::kAudioComponentID);
  // Connects the driver to the component before a phone can connect, since accepting one starts
  // the driver.
  audio_driver.delegate = &audio;
  audio.AddObserver(&bridge);

  if (!transport.StartListen(port)) {
    std::fprintf(stderr, "host: cannot listen on port %u\n", port);
    return 1;
  }
  // Prints the port that the transport reports, as the requested one is 0 when --port is not
  // given.
  std::printf("host: listening on port %u\n", transport.GetLocalPort());
  std::fflush(stdout);

  const cf::Duration end = loop->Now() + cf::Seconds(seconds);
  // Every reason to stop is checked here, once a second, so a limit is rounded up to the next
  // tick: --seconds 2.5 ends at the third.
  cf::RunLoopTimer ticker(loop, loop->Now() + cf::Seconds(1), cf::Seconds(1),
                          [&] {
                            bridge.PrintProgress();
                            if (g_stop || bridge.disconnected() ||
                                (seconds > 0 && loop->Now() >= end))
                              loop->Stop();
                          });
  ticker.Add({cf::kCommonModes});
  loop->Run();
  // Reports what came in after the last tick; prints nothing if the totals are unchanged.
  bridge.PrintProgress();
  // Needed when the loop ended by signal or time limit with the phone still connected. The audio
  // component is destroyed before the driver that has it as delegate, so the units must stop
  // first.
  bridge.StopAudio();
  transport.Disconnect();
  transport.StopListen();
  return 0;
}
