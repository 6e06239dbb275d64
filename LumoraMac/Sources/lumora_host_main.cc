// lumora-host: the desktop host. It registers its settings, asks a host
// that already runs to show its window (and then exits), builds the desktop
// UI (Qt, or none with --headless), launches the application delegate,
// serves the control socket and ends on the status menu's Quit, SIGINT or
// SIGTERM with the delegate's termination sequence. With --command it is
// the client of a running host's control socket instead: it sends the
// command, prints the answer and exits with 0 unless that is an error.
//
// usage: lumora-host [--headless]
//        lumora-host --command 'make-snapshot SnapshotFileName=shot.jpg'

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "LumoraMac/Sources/ControlSocket.h"
#include "LumoraMac/Sources/HostStrings.h"
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"
#include "LumoraMac/Sources/ScriptCommands.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "platform/appkit/application.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/appkit/qt/qt_toolkit.h"
#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/service.h"
#include "platform/localized/localized.h"

namespace {

int RunCommand(const std::string& command) {
  std::optional<std::string> answer =
      ControlSocket::Send(ControlSocket::DefaultPath(), command);
  if (!answer) {
    std::fprintf(stderr, "lumora-host: no host is running\n");
    return 1;
  }
  std::printf("%s\n", answer->c_str());
  return answer->rfind("error", 0) == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--headless")) {
      headless = true;
    } else if (!std::strcmp(argv[i], "--command") && i + 1 < argc &&
               argc == 3) {
      return RunCommand(argv[i + 1]);
    } else {
      std::fprintf(stderr,
                   "usage: lumora-host [--headless] | --command COMMAND\n");
      return 2;
    }
  }

  // The termination sequence runs on the main loop, through signalfd; the
  // mask is set before any thread starts, so that every thread inherits it.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);

  const std::string control_path = ControlSocket::DefaultPath();
  if (std::optional<std::string> answer =
          ControlSocket::Send(control_path, "reopen")) {
    std::printf("lumora-host: already running; its window was shown\n");
    return 0;
  }

  defaults::UserDefaults::SetStandardProgram("LumoraMac");
  LumoraMacAppDelegate::setupDefaults();
  localized::SetTable(HostStringTable());

  std::unique_ptr<appkit::Toolkit> toolkit;
  if (headless)
    toolkit = std::make_unique<appkit::HeadlessToolkit>();
  else
    toolkit = std::make_unique<appkit::QtToolkit>(argc, argv);

  component::IOKitAudioDriver audio_driver;
  LumoraMacAppDelegate delegate(
      {toolkit.get(), &dnssd::MakeAvahiService, &audio_driver});
  delegate.applicationDidFinishLaunching();

  std::unique_ptr<ControlSocket> control =
      ControlSocket::Listen(control_path, &HandleScriptLine);

  appkit::Application* application = toolkit->application();
  cf::FdWatch signal_watch(
      cf::RunLoop::Current(), signal_fd, [signal_fd, application](uint32_t) {
        signalfd_siginfo info;
        while (read(signal_fd, &info, sizeof(info)) == sizeof(info)) {
        }
        application->Terminate();
      });
  signal_watch.SetEvents(cf::FdWatch::kReadable);
  signal_watch.Add({cf::kCommonModes});

  application->Run();
  delegate.applicationWillTerminate();
  return 0;
}
