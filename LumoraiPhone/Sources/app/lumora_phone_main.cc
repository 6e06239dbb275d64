// lumora-phone: the phone program on Linux. It wires the phone's platform
// (camera, sound, settings store, texts, bundle values), the screens and
// the application delegate, then runs the main run loop under a phone-sized
// Qt window, or under the scripted text front end with --headless.
// SIGINT and SIGTERM end it as an orderly termination, through the run
// loop, so the next start asks no crash question.
//
// usage: lumora-phone [--headless] [--camera-file PATH | --v4l2]
//                     [--microphone-wav PATH]
//                     [--speaker-wav PATH [--speaker-times PATH]]

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/AboutViewController.h"
#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"
#include "LumoraiPhone/Sources/app/ConnectViewController.h"
#include "LumoraiPhone/Sources/app/HardwareDetectingController.h"
#include "LumoraiPhone/Sources/app/Localizable.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"
#include "LumoraiPhone/Sources/app/SupportRequestController.h"
#include "lumora_build_config.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/image_file_camera.h"
#include "platform/avcapture/v4l2_camera.h"
#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/service_browser.h"
#include "platform/phone_audio/backend.h"
#include "platform/qt_loop/cf_qt_driver.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/headless_front_end.h"
#include "platform/uikit/qt/qt_phone_window.h"

namespace {

struct Options {
  bool headless = false;
  std::string camera_file;
  bool v4l2 = false;
  std::string microphone_wav;
  std::string speaker_wav;
  std::string speaker_times;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--headless") {
      options->headless = true;
    } else if (arg == "--v4l2") {
      options->v4l2 = true;
    } else if (arg == "--camera-file" && has_value) {
      options->camera_file = argv[++i];
    } else if (arg == "--microphone-wav" && has_value) {
      options->microphone_wav = argv[++i];
    } else if (arg == "--speaker-wav" && has_value) {
      options->speaker_wav = argv[++i];
    } else if (arg == "--speaker-times" && has_value) {
      options->speaker_times = argv[++i];
    } else {
      return false;
    }
  }
  return !(options->v4l2 && !options->camera_file.empty()) &&
         !(options->speaker_wav.empty() && !options->speaker_times.empty());
}

bool InstallCamera(const Options& options) {
  if (options.v4l2) {
    avcapture::SetCameraBackend(
        std::make_unique<avcapture::V4L2CameraBackend>());
  } else if (!options.camera_file.empty()) {
    avcapture::Error error;
    auto backend = avcapture::ImageFileCameraBackend::Create(
        options.camera_file,
        avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange, 30, nullptr,
        &error);
    if (!backend) {
      std::fprintf(stderr, "lumora-phone: %s: %s\n",
                   options.camera_file.c_str(), error.description.c_str());
      return false;
    }
    avcapture::SetCameraBackend(std::move(backend));
  }
  return true;
}

// SIGINT and SIGTERM, read from a signalfd on the main run loop. They are
// blocked in every thread, so only the descriptor sees them.
int BlockTerminationSignals() {
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGINT);
  sigaddset(&wanted, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
  return signalfd(-1, &wanted, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: lumora-phone [--headless] [--camera-file PATH | "
                 "--v4l2] [--microphone-wav PATH] [--speaker-wav PATH "
                 "[--speaker-times PATH]]\n");
    return 2;
  }
  const int signal_fd = BlockTerminationSignals();

  defaults::UserDefaults::SetStandardProgram("LumoraiPhone");
  phone::InstallLocalizableStrings();
  uikit::SetBundleInfo({
      {"CFBundleDisplayName", "Lumora"},
      {"CFBundleVersion", LUMORA_PHONE_VERSION},
      {"BuildNumber", std::to_string(LUMORA_PHONE_BUILD)},
      {"NSHumanReadableCopyright", "Copyright Kestova"},
  });
  uikit::SetBundleResourceDirectory(LUMORA_PHONE_RESOURCES);
  phone::Settings::initialize();
  if (!InstallCamera(options))
    return 1;
  phone_audio::Backend audio_hardware(phone_audio::Backend::Clock::kRealTime);
  // The test tone marks the clock's seconds, so that a listener on this
  // machine can tell how long it took to reach it.
  audio_hardware.SetMicrophoneMarks(440, 0.25);
  std::string error;
  if (!options.microphone_wav.empty() &&
      !audio_hardware.SetMicrophoneWav(options.microphone_wav, &error)) {
    std::fprintf(stderr, "lumora-phone: %s\n", error.c_str());
    return 1;
  }
  if (!options.speaker_wav.empty() &&
      !audio_hardware.SetSpeakerWav(options.speaker_wav)) {
    std::fprintf(stderr, "lumora-phone: cannot write %s\n",
                 options.speaker_wav.c_str());
    return 1;
  }
  if (!options.speaker_times.empty() &&
      !audio_hardware.SetSpeakerTimes(options.speaker_times)) {
    std::fprintf(stderr, "lumora-phone: cannot write %s\n",
                 options.speaker_times.c_str());
    return 1;
  }

  // The screens, made once for the program's life.
  phone::HardwareDetectingController detecting_screen;
  phone::BonjourConnectViewController service_list(
      dnssd::MakeAvahiServiceBrowser());
  phone::ManualConnectViewController manual_form;
  phone::AboutViewController about_screen(LUMORA_WEB_HOST);
  phone::ConnectViewController connect_screen(&service_list, &manual_form,
                                              &about_screen);
  phone::LumoraViewController camera_screen;
  phone::LumoraAppDelegate delegate(
      {&detecting_screen, &connect_screen, &camera_screen,
       [&] { return connect_screen.isManualConnect(); }});
  delegate.setSupportRequestFactory([&delegate] {
    auto support =
        std::make_shared<phone::SupportRequestController>(LUMORA_WEB_HOST);
    support->setDelegate(&delegate);
    return support;
  });

  // Without a QApplication the Qt front end is not made.
  std::unique_ptr<QApplication> qt;
  if (!options.headless)
    qt = std::make_unique<QApplication>(argc, argv);
  cf::RunLoop* loop = cf::RunLoop::Current();
  auto quit = [&] {
    uikit::Application::shared().Terminate();
    if (qt)
      QApplication::quit();
    else
      loop->Stop();
  };
  cf::FdWatch termination(loop, signal_fd, [&](uint32_t) {
    signalfd_siginfo info;
    while (read(signal_fd, &info, sizeof(info)) == sizeof(info)) {
    }
    quit();
  });
  termination.SetEvents(cf::FdWatch::kReadable);
  termination.Add({cf::kCommonModes});

  uikit::Application::shared().Launch(&delegate);
  if (qt) {
    qt_loop::CfQtDriver driver(loop);
    uikit::QtPhoneWindow window;
    window.widget()->show();
    qt->exec();
  } else {
    uikit::HeadlessFrontEnd front_end(STDIN_FILENO, stdout, quit);
    loop->Run();
  }
  // Closing the window ends the program the same way.
  uikit::Application::shared().Terminate();
  close(signal_fd);
  return 0;
}
