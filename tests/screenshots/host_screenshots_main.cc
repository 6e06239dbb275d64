// lumora-host-screenshots: shows each of the host's windows on the display
// and writes a screenshot of it into the folder given, one PNG per window.
//
// usage: lumora-host-screenshots <folder>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include <QMenu>
#include <QMenuBar>

#include "LumoraMac/Sources/AuthRequestController.h"
#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"
#include "LumoraMac/Sources/SettingsController.h"
#include "base/cocoa_settings.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/main_window.h"
#include "platform/appkit/progress_window.h"
#include "platform/appkit/qt/qt_toolkit.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/fake_service.h"
#include "tests/host_app/host_test_util.h"

namespace {

struct MainWindowOwner {
  appkit::Window* window() { return main_window; }
  appkit::Window* main_window;
};

bool Shoot(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name + ".png";
  if (!appkit::QtToolkit::SaveScreenshot(0.5, path)) {
    std::fprintf(stderr, "screenshots: cannot grab %s\n", path.c_str());
    return false;
  }
  std::printf("screenshots: %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-host-screenshots <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  int qt_argc = 1;
  appkit::QtToolkit toolkit(qt_argc, argv);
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
    MainWindowOwner owner{window.get()};
    LumoraAlerts(toolkit.alerts())
        .sheetAlert(&owner, "Bad service port",
                    "Enter a port number between 1024 and 65535.");
    ok &= Shoot(folder, "sheet");
  }
  {
    // The host as launched, on a store of its own and publishing nothing.
    defaults::UserDefaults::SetStandardProgram("host_screenshots");
    CocoaSettings::setString(std::to_string(host_test::FreePort()),
                             kSettingListeningPort);
    CocoaSettings::setBool(true, kSettingShowWindowAtStartup);
    CocoaSettings::setBool(false, kSettingCheckForUpdatesAtStartup);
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
    menu->popup(window->mapToGlobal(bar->geometry().bottomLeft()));
    ok &= Shoot(folder, "status_menu");
    menu->hide();

    SettingsController settings(
        &toolkit,
        {[] {}, [] { return 41234; },
         [] {
           return std::vector<std::string>{"127.0.0.1", "192.168.1.20"};
         }});
    settings.show();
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
    delegate.applicationWillTerminate();
  }
  return ok ? 0 : 1;
}
