// lumora-host-screenshots: shows each of the host's windows on the display
// and writes a screenshot of it into the folder given, one PNG per window.
//
// usage: lumora-host-screenshots <folder>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>

#include "LumoraMac/Sources/AuthRequestController.h"
#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"
#include "LumoraMac/Sources/SettingsController.h"
#include "LumoraMac/Sources/VideoPreviewView.h"
#include "base/cocoa_settings.h"
#include "base/four_char_code.h"
#include "base/values.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/test/test_jpeg.h"
#include "components/video/video_messages.h"
#include "lumora_build_config.h"
#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/main_window.h"
#include "platform/appkit/progress_window.h"
#include "platform/appkit/qt/qt_toolkit.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/fake_service.h"
#include "tests/host_app/host_test_util.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

// Gives sheetAlert() an owner whose window() it can ask for. It only borrows the window, which has
// to outlive it.
struct MainWindowOwner {
  appkit::Window* window() { return main_window; }
  appkit::Window* main_window;
};

// Saves what is on the display as <folder>/<name>.png, so "out" and "sheet" give out/sheet.png. A
// failure is reported and returned, and the caller decides whether to go on.
bool Shoot(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name + ".png";
  if (!appkit::QtToolkit::SaveScreenshot(0.5, path)) {
    std::fprintf(stderr, "screenshots: cannot grab %s\n", path.c_str());
    return false;
  }
  std::printf("screenshots: %s\n", path.c_str());
  return true;
}

// Serves the loop and `phone` until `done` holds, for five seconds at most.
bool Pump(transport::test::ScriptedPeer* phone,
          const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The condition is asked before the clock, so one that comes true during the last turn still
    // counts.
    if (timer.elapsed() > 5000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    phone->Poll();
  }
  return true;
}

// A 640 x 480 test card: colour bars over a grey ramp.
std::vector<signed char> TestCard() {
  component::VideoFrameData frame;
  frame.width = 640;
  frame.height = 480;
  frame.key_frame = true;
  frame.format = base::FourCharCode("jpeg");
  frame.data = component::test::TestJpeg(640, 480, [](int x, int y) {
    static const uint32 kBars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                   0xC000C0, 0xC00000, 0x0000C0};
    // The upper 360 rows are bars. x * 7 / 640 stays within 0 to 6: x = 91 gives 0, x = 92 gives 1
    // and x = 639 gives 6.
    if (y < 360)
      return kBars[x * 7 / 640];
    // Dividing by 639, the last column, makes the ramp run the full way from 0 at x = 0 to 255 at
    // x = 639.
    const uint32 grey = static_cast<uint32>(x * 255 / 639);
    return grey << 16 | grey << 8 | grey;
  });
  component::MessageParser msg(component::kVideoFrameMessage);
  component::WriteVideoFrame(frame, &msg);
  return component::MessageBytes(msg);
}

// A remembered phone streams the test card while the host records.
bool ShootRecording(LumoraMacAppDelegate* delegate, const std::string& folder) {
  std::unique_ptr<transport::test::ScriptedPeer> phone =
      transport::test::ConnectPeer(delegate->transport()->GetLocalPort());
  if (!phone)
    return false;
  auto version = transport::test::PeerVersion(2, 0, 1);
  auto info = transport::test::PhoneInfo(LUMORA_APP_ID, version);
  phone->SendHandshake(LUMORA_APP_ID, version, 1, info.get());
  // The same id stands in the authorization list that main() stores, so the phone is known to the
  // host and nobody has to answer a request window.
  component::MessageParser request(1);
  request.WriteString(1, "0f3c9a1e-UID");
  request.WriteString(2, "Pat's iPhone");
  phone->SendMessage(transport::kAuthComponentID,
                     component::MessageBytes(request));
  if (!Pump(phone.get(), [&] { return delegate->connected(); }))
    return false;
  phone->SendMessage(transport::kVideoComponentID, TestCard());
  // The splash image gives way once a picture is shown, so recording starts with the test card
  // already in the preview.
  if (!Pump(phone.get(),
            [&] { return !delegate->preview()->showSplashImage(); }))
    return false;
  delegate->startRecording();
  // Into the fourth second, for the clock.
  QElapsedTimer timer;
  timer.start();
  // Due time of the next picture in milliseconds. The first goes out at once, then one every 200
  // ms: 0, 200, 400 and so on. A late turn sends one picture and catches up on the following
  // turns.
  qint64 next = 0;
  Pump(phone.get(), [&] {
    if (timer.elapsed() >= next) {
      phone->SendMessage(transport::kVideoComponentID, TestCard());
      next += 200;
    }
    // 3300 ms lies below Pump()'s limit of five seconds, so the wait ends through this condition
    // and its result is not needed.
    return timer.elapsed() > 3300;
  });
  // Taken before stopRecording(), while the window still shows the recording state.
  const bool ok = Shoot(folder, "preview_recording");
  delegate->stopRecording();
  return ok;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a picture could not be made and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-host-screenshots <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The result is not looked at, since the folder may already exist.
  mkdir(folder.c_str(), 0755);
  // Qt is told of one argument only, the program name, so it does not see the folder.
  int qt_argc = 1;
  appkit::QtToolkit toolkit(qt_argc, argv);
  // Gathered with &=, which still evaluates its right side after a failure, so one missing picture
  // does not keep the later ones from being taken.
  bool ok = true;

  {
    AuthRequestController auth(&toolkit);
    auth.showWithDeviceName("Pat's iPhone");
    ok &= Shoot(folder, "auth_request");
    auth.close();
  }
  {
    std::unique_ptr<appkit::MainWindowView> window = toolkit.CreateMainWindow();
    window->MakeKeyAndOrderFront();
    // The sheet belongs to a window, so that window is created and brought to the front first.
    MainWindowOwner owner{window.get()};
    LumoraAlerts(toolkit.alerts())
        .sheetAlert(&owner, "Bad service port",
                    "Enter a port number between 1024 and 65535.");
    ok &= Shoot(folder, "sheet");
  }
  {
    // The host as launched, on a store of its own and publishing nothing.
    defaults::UserDefaults::SetStandardProgram("host_screenshots");
    // A free port keeps the launch from clashing with a host already running on this machine.
    CocoaSettings::setString(std::to_string(host_test::FreePort()),
                             kSettingListeningPort);
    // The first picture below needs the window to open by itself at launch.
    CocoaSettings::setBool(true, kSettingShowWindowAtStartup);
    CocoaSettings::setBool(false, kSettingCheckForUpdatesAtStartup);
    CocoaSettings::setString(folder + "/movies", kSettingMoviesPath);
    // Maps a phone's id to its name. The entry fills the authorization list page and lets
    // ShootRecording() connect without a question.
    CocoaSettings::setDictionary(
        defaults::Object::MakeDictionary(
            {{"0f3c9a1e-UID", defaults::Object::String("Pat's iPhone")}}),
        kSettingAuthList);
    LumoraMacAppDelegate::setupDefaults();
    dnssd::FakeServices services;
    component::IOKitAudioDriver audio;
    LumoraMacAppDelegate delegate({&toolkit, services.factory(), &audio});
    delegate.applicationDidFinishLaunching();
    ok &= Shoot(folder, "main_window");

    // No tray runs under Xvfb: the window's menu carries the status menu.
    QWidget* window = appkit::QtToolkit::WidgetOf(delegate.window());
    QMenuBar* bar = window->findChild<QMenuBar*>();
    QMenu* menu = bar->actions().front()->menu();
    // popup() returns at once, where exec() would block until the menu closed and no picture could
    // be taken of it.
    menu->popup(window->mapToGlobal(bar->geometry().bottomLeft()));
    ok &= Shoot(folder, "status_menu");
    menu->hide();

    // Fixed answers for the port and the addresses make the network page look the same on every
    // machine.
    SettingsController settings(
        &toolkit,
        {[] {}, [] { return 41234; },
         [] {
           return std::vector<std::string>{"127.0.0.1", "192.168.1.20"};
         }});
    settings.show();
    // The main window is taken away so that it does not show in the pictures of the settings; it
    // comes back for the recording.
    delegate.window()->OrderOut();
    ok &= Shoot(folder, "settings_general");
    settings.showPageAuthList();
    ok &= Shoot(folder, "settings_auth_list");
    settings.showPageNetwork();
    ok &= Shoot(folder, "settings_network");
    settings.window()->OrderOut();

    // The support request's window as its upload runs.
    std::unique_ptr<appkit::ProgressWindow> progress =
        toolkit.CreateProgressWindow();
    progress->SetText("Sending...");
    progress->SetProgress(70);
    progress->Center();
    progress->MakeKeyAndOrderFront();
    ok &= Shoot(folder, "support_progress");
    progress->OrderOut();

    delegate.window()->MakeKeyAndOrderFront();
    ok &= ShootRecording(&delegate, folder);
    // Called while the toolkit, the services and the audio driver that the delegate was given
    // still exist.
    delegate.applicationWillTerminate();
  }
  return ok ? 0 : 1;
}
