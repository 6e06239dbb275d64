/*
 * Connects the settings window to the stored settings and to the running host. The constructor
 * routes window actions to this controller; the first show() fills the window from the store, and
 * later page changes refresh parts of it. Switches, folders and device removals are written as
 * they happen, while name and port wait for applyNow(), which validates, stores and restarts in
 * that order. The store is the source of truth: the refresh methods reread it instead of keeping
 * copies here.
 */
#include "LumoraMac/Sources/SettingsController.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"
#include "base/cocoa_settings.h"
#include "platform/appkit/folder_panel.h"
#include "platform/appkit/toolkit.h"
#include "platform/localized/localized.h"

using defaults::Object;
using Folder = appkit::SettingsWindowView::Folder;
using Checkbox = appkit::SettingsWindowView::Checkbox;
using Page = appkit::SettingsWindowView::Page;

namespace {

const char* FolderKey(Folder folder) {
  return folder == Folder::kMovies ? kSettingMoviesPath : kSettingPicturesPath;
}

// Used for both reading and writing a switch, so the two cannot drift apart. A new Checkbox value
// needs a case here and an entry in the list in windowDidLoad().
const char* CheckboxKey(Checkbox checkbox) {
  switch (checkbox) {
    case Checkbox::kListeningPortAuto:
      return kSettingListeningPortAuto;
    case Checkbox::kMirrorImage:
      return kSettingMirrorImage;
    case Checkbox::kShowWindowAtStartup:
      return kSettingShowWindowAtStartup;
    case Checkbox::kCheckForUpdatesAtStartup:
      return kSettingCheckForUpdatesAtStartup;
  }
  return "";
}

// A missing value and one of another kind both read as empty, so callers need no null check.
std::string StoredString(const char* key) {
  CocoaSettings::ObjectPtr value = CocoaSettings::stringForKey(key);
  return value && value->kind() == Object::Kind::kString ? value->string()
                                                         : std::string();
}

// The last component, as a file browser names a folder.
std::string DisplayName(const std::string& path) {
  // Trailing slashes are skipped first: for "/a/b/" end is 3, the slash before it is at 2, and the
  // result is "b". A path of slashes alone gives "/", and an empty path stays empty.
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return path.empty() ? path : "/";
  size_t begin = path.rfind('/', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return path.substr(begin, end + 1 - begin);
}

}  // namespace

SettingsController::SettingsController(appkit::Toolkit* toolkit, Host host)
    : host_(std::move(host)),
      alerts_(toolkit->alerts()),
      window_(toolkit->CreateSettingsWindow()),
      panel_(toolkit->CreateFolderPanel()) {
  // The actions are matched by position, so their order must follow the window's action struct.
  // Most capture this, which ties them to the controller's address; the class is not copyable.
  window_->SetActions({
      [this](Page page) {
        switch (page) {
          case Page::kGeneral:
            showPageGeneral();
            break;
          case Page::kAuthList:
            showPageAuthList();
            break;
          case Page::kNetwork:
            showPageNetwork();
            break;
        }
      },
      [this](Folder folder) { chooseFolder(folder); },
      [](Checkbox checkbox, bool on) {
        CocoaSettings::setBool(on, CheckboxKey(checkbox));
      },
      [this](const std::string& uid) {
        CocoaSettings::ObjectPtr stored =
            CocoaSettings::dictionaryForKey(kSettingAuthList);
        if (!stored || stored->kind() != Object::Kind::kDictionary)
          return;
        Object::Dictionary list = stored->dictionary();
        // Edits a separate dictionary and stores it whole, so the other devices keep their
        // entries. The list is then reread for the window, which would otherwise still show the
        // removed device.
        list.erase(uid);
        CocoaSettings::setDictionary(Object::MakeDictionary(std::move(list)),
                                     kSettingAuthList);
        refreshDevices();
      },
      [this] { applyNow(); },
      [this] { windowWillClose(); },
  });
}

// Defined here because the header only forward-declares FolderPanel, and unique_ptr needs the
// complete type to delete it.
SettingsController::~SettingsController() = default;

void SettingsController::show() {
  if (!loaded_)
    windowDidLoad();
  window_->MakeKeyAndOrderFront();
}

// Setting loaded_ makes later show() calls skip this and keep the window's present contents.
void SettingsController::windowDidLoad() {
  loaded_ = true;
  window_->ShowPage(Page::kGeneral);
  window_->SetBonjourName(StoredString(kSettingBonjourName));
  window_->SetServicePort(StoredString(kSettingListeningPort));
  makeIPList();
  refreshFolders();
  for (Checkbox checkbox :
       {Checkbox::kListeningPortAuto, Checkbox::kMirrorImage,
        Checkbox::kShowWindowAtStartup, Checkbox::kCheckForUpdatesAtStartup}) {
    window_->SetCheckbox(checkbox,
                         CocoaSettings::boolForKey(CheckboxKey(checkbox)));
  }
  refreshDevices();
  refreshListeningNote();
}

// Since show() loads the fields just once, this reset is what gives a reopened window the stored
// name and port.
void SettingsController::windowWillClose() {
  // Edits that were not applied are dropped.
  window_->SetBonjourName(StoredString(kSettingBonjourName));
  window_->SetServicePort(StoredString(kSettingListeningPort));
}

void SettingsController::showPageGeneral() {
  window_->ShowPage(Page::kGeneral);
  refreshFolders();
}

void SettingsController::showPageAuthList() {
  window_->ShowPage(Page::kAuthList);
  refreshDevices();
}

void SettingsController::showPageNetwork() {
  window_->ShowPage(Page::kNetwork);
  refreshListeningNote();
}

void SettingsController::changeMoviesDir() {
  chooseFolder(Folder::kMovies);
}

void SettingsController::changePicturesDir() {
  chooseFolder(Folder::kPictures);
}

// One panel serves both folders, so the callback carries the folder along to tell
// openPanelDidEnd() which key to write.
void SettingsController::chooseFolder(Folder folder) {
  panel_->BeginSheet(window_.get(), StoredString(FolderKey(folder)),
                     [this, folder](bool confirmed, const std::string& path) {
                       openPanelDidEnd(confirmed, path, folder);
                     });
}

void SettingsController::openPanelDidEnd(bool confirmed,
                                         const std::string& path,
                                         Folder folder) {
  if (!confirmed)
    return;
  // The full path is stored; the window gets just its last component.
  CocoaSettings::setString(path, FolderKey(folder));
  window_->SetFolder(folder, DisplayName(path));
}

// Values are not compared with the stored ones, so applying unchanged text restarts the transport
// as well. On a refusal nothing is stored and the typed text stays in the window for correction.
void SettingsController::applyNow() {
  const std::string port = window_->ServicePort();
  const std::string name = window_->BonjourName();
  if (!validatePortNumber(port) || !validateBonjourName(name)) {
    // Passing this makes the sheet attach to the window returned by window().
    LumoraAlerts(alerts_).sheetAlert(this, localized::Text("Bad service port"),
                                     localized::Text("Bad service port info"));
    return;
  }
  CocoaSettings::setString(name, kSettingBonjourName);
  CocoaSettings::setString(port, kSettingListeningPort);
  // Must follow both writes, because the transport listens again with the stored values. The note
  // comes last, as the restart may change the port.
  host_.restart_transport();
  refreshListeningNote();
}

bool SettingsController::validatePortNumber(const std::string& text) {
  // Refuses non-ASCII bytes before strtol, which may accept further forms in some locales. The
  // unsigned type matters: as signed char such bytes would be negative and never exceed 0x7F.
  for (unsigned char c : text) {
    if (c > 0x7F)
      return false;
  }
  if (text.empty())
    return false;
  // strtol sets errno on overflow but does not clear it, so an older error would otherwise reject
  // a good port.
  errno = 0;
  char* end = nullptr;
  const long port = std::strtol(text.c_str(), &end, 10);
  // "80a" and "2000 " stop before the terminator and fail; "-2000" parses whole but falls below
  // 1024.
  return errno == 0 && *end == '\0' && end != text.c_str() && port >= 1024 &&
         port <= 65535;
}

bool SettingsController::validateBonjourName(const std::string&) {
  return true;
}

void SettingsController::makeIPList() {
  IPList_.clear();
  for (const std::string& address : host_.ip_addresses()) {
    if (address != "127.0.0.1")
      IPList_.push_back(address);
  }
  window_->SetIPList(IPList_);
}

void SettingsController::refreshFolders() {
  for (Folder folder : {Folder::kMovies, Folder::kPictures})
    window_->SetFolder(folder, DisplayName(StoredString(FolderKey(folder))));
}

void SettingsController::refreshDevices() {
  std::vector<appkit::SettingsWindowView::Device> devices;
  CocoaSettings::ObjectPtr stored =
      CocoaSettings::dictionaryForKey(kSettingAuthList);
  if (stored && stored->kind() == Object::Kind::kDictionary) {
    // An entry whose name is null or not a string is still listed, with an empty name, so its uid
    // remains available for removal.
    for (const auto& [uid, name] : stored->dictionary()) {
      devices.emplace_back(uid, name && name->kind() == Object::Kind::kString
                                    ? name->string()
                                    : std::string());
    }
  }
  window_->SetDevices(devices);
}

void SettingsController::refreshListeningNote() {
  // With "ListeningPortAuto" the transport may listen elsewhere than the
  // stored port; the phone must be given the real one.
  const int port = host_.listening_port();
  // The note is empty when the switch is off or the port is not positive. Toggling the switch does
  // not call this; the text changes on the next Apply or visit to the network page.
  window_->SetListeningNote(
      CocoaSettings::boolForKey(kSettingListeningPortAuto) && port > 0
          ? localized::Fill(localized::Text("Listening on port %@"),
                            std::to_string(port))
          : std::string());
}
