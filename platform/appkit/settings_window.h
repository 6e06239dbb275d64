// The settings window: three pages (General, Auth List, Network) with the
// folder choosers and start-up switches, the list of devices allowed always
// with a way to remove one, and the service name and port with the host's
// addresses and an Apply button. The controller fills it and hears the
// user through Actions.
#ifndef PLATFORM_APPKIT_SETTINGS_WINDOW_H_
#define PLATFORM_APPKIT_SETTINGS_WINDOW_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/window.h"

namespace appkit {

class SettingsWindowView : public Window {
 public:
  enum class Page { kGeneral, kAuthList, kNetwork };
  enum class Folder { kMovies, kPictures };
  enum class Checkbox {
    kListeningPortAuto,
    kMirrorImage,
    kShowWindowAtStartup,
    kCheckForUpdatesAtStartup,
  };
  // A device allowed always: its UID and its name.
  using Device = std::pair<std::string, std::string>;

  struct Actions {
    std::function<void(Page)> show_page;
    std::function<void(Folder)> change_folder;
    std::function<void(Checkbox, bool)> toggle;
    std::function<void(const std::string& uid)> remove_device;
    std::function<void()> apply;
    // The user closed the window.
    std::function<void()> will_close;
  };

  virtual void SetActions(Actions actions) = 0;
  virtual void ShowPage(Page page) = 0;
  // The name shown for the folder.
  virtual void SetFolder(Folder folder, const std::string& name) = 0;
  virtual void SetCheckbox(Checkbox checkbox, bool on) = 0;
  virtual void SetDevices(const std::vector<Device>& devices) = 0;
  virtual void SetBonjourName(const std::string& name) = 0;
  virtual std::string BonjourName() const = 0;
  virtual void SetServicePort(const std::string& port) = 0;
  virtual std::string ServicePort() const = 0;
  virtual void SetIPList(const std::vector<std::string>& addresses) = 0;
  // A line beside the addresses about the port listened on; empty hides it.
  virtual void SetListeningNote(const std::string& note) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_SETTINGS_WINDOW_H_
