// The settings window's controller: folders for movies and snapshots, the
// start-up switches, the devices allowed always, and the service name and
// port, which take effect only on Apply (the transport then listens again
// and the service is published anew). Folder choices and switches are
// stored at once. The application delegate makes one at launch and shows it
// from the Settings button. Main thread only.
#ifndef LUMORAMAC_SOURCES_SETTINGSCONTROLLER_H_
#define LUMORAMAC_SOURCES_SETTINGSCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/settings_window.h"

namespace appkit {
class Alerts;
class FolderPanel;
class Toolkit;
}  // namespace appkit

class SettingsController {
 public:
  struct Host {
    // Listens again with the stored name and port.
    std::function<void()> restart_transport;
    // The port the transport listens on now.
    std::function<int()> listening_port;
    // The host's IPv4 addresses.
    std::function<std::vector<std::string>()> ip_addresses;
  };

  SettingsController(appkit::Toolkit* toolkit, Host host);
  SettingsController(const SettingsController&) = delete;
  SettingsController& operator=(const SettingsController&) = delete;
  ~SettingsController();

  // Loads the window on first use, then brings it to the front.
  void show();

  void windowDidLoad();
  void windowWillClose();
  void showPageGeneral();
  void showPageAuthList();
  void showPageNetwork();
  void changeMoviesDir();
  void changePicturesDir();
  void openPanelDidEnd(bool confirmed,
                       const std::string& path,
                       appkit::SettingsWindowView::Folder folder);
  void applyNow();

  // 1024 to 65535, in ASCII decimal digits that strtol reads whole
  // (leading white space and a sign are allowed).
  static bool validatePortNumber(const std::string& text);
  static bool validateBonjourName(const std::string& name);

  // The addresses shown for typing into the phone: without 127.0.0.1.
  void makeIPList();

  appkit::SettingsWindowView* window() const { return window_.get(); }

 private:
  void refreshFolders();
  void refreshDevices();
  void refreshListeningNote();
  void chooseFolder(appkit::SettingsWindowView::Folder folder);

  const Host host_;
  appkit::Alerts* const alerts_;
  const std::unique_ptr<appkit::SettingsWindowView> window_;
  const std::unique_ptr<appkit::FolderPanel> panel_;
  bool loaded_ = false;
  std::vector<std::string> IPList_;
};

#endif  // LUMORAMAC_SOURCES_SETTINGSCONTROLLER_H_
