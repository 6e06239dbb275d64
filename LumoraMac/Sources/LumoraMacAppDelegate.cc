/*
 * Runs the host application: it builds the transport, the components on it, the window and the
 * DNS-SD advertisement, and answers their reports. A connection goes from transportDidConnect to
 * the auth request, then through acceptClient to the accept report, which opens the audio;
 * transportDidDisconnect takes all of that back. Frames pass to the preview here, while the
 * recorder and the snapshot observe the video component themselves. connection_serial_ and
 * auth_request_serial_ tie a dialog's answer to the connection that asked. Settings carry state
 * between runs, such as the allowed devices, the port and the crash flag.
 */
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "LumoraMac/Sources/AppDelegateCppBridge.h"
#include "LumoraMac/Sources/HostLimits.h"
#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"
#include "LumoraMac/Sources/SettingsController.h"
#include "LumoraMac/Sources/SupportRequestController.h"
#include "LumoraMac/Sources/VideoPreviewView.h"
#include "base/cocoa_settings.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "base/logging.h"
#include "base/sys_info.h"
#include "components/action/action_component.h"
#include "components/audio/device/audio_driver.h"
#include "components/audio/host/audio_component.h"
#include "components/auth/auth_component.h"
#include "components/recorder/ff_video_file.h"
#include "components/video/VideoFrameData.h"
#include "components/video/frame_image.h"
#include "components/video/host/snapshot.h"
#include "components/video/host/video_component.h"
#include "components/video/host/video_driver.h"
#include "lumora_build_config.h"
#include "platform/appkit/application.h"
#include "platform/appkit/bundle.h"
#include "platform/appkit/main_window.h"
#include "platform/appkit/preview_surface.h"
#include "platform/appkit/status_item.h"
#include "platform/appkit/toolkit.h"
#include "platform/appkit/workspace.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/cg/image.h"
#include "platform/defaults/user_defaults.h"
#include "platform/localized/localized.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

using defaults::Object;

namespace {

// Set by the constructor and cleared by the destructor, so instance() gives null outside the
// delegate's lifetime.
LumoraMacAppDelegate* g_instance = nullptr;

// "local." is the multicast DNS domain, so the service is announced on the local network. A phone
// has to browse for the same service type to find the host.
constexpr char kServiceDomain[] = "local.";
constexpr char kServiceType[] = "_kestova_lumora._tcp";
// Both the registered default and the fallback of storedListeningPort().
constexpr int kDefaultPort = 54321;
// The longest label DNS-SD carries, in bytes.
constexpr size_t kMaxServiceNameBytes = 63;
// 0001-01-01, as seconds since 1970.
constexpr double kDistantPast = -62135596800.0;
// The least time between two automatic update checks.
constexpr double kUpdateCheckIntervalSeconds = 86400;
// Five ticks a second, so the shown time changes at most about 0.2 s after the recording's second
// does.
constexpr double kRecordTimerSeconds = 0.2;

// Wall-clock time, not a steady clock: the value is stored as a date and compared again in a later
// run.
double NowSeconds() {
  return std::chrono::duration<double>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The first and last four characters: enough to tell devices apart in a
// log, not enough to pass for one.
std::string ShortUID(const std::string& uid) {
  // With eight characters or fewer the two ends would show the whole identifier, so only its
  // length is kept. A longer one such as "abcd1234wxyz" becomes "abcd...wxyz".
  if (uid.size() <= 8)
    return std::string(uid.size(), '*');
  return uid.substr(0, 4) + "..." + uid.substr(uid.size() - 4);
}

// `name` cut to what DNS-SD carries, at a UTF-8 character boundary; the
// host name when it is empty.
std::string ServiceName(std::string name) {
  if (name.empty())
    name = base::SysInfo::GetHostName();
  // The limit counts bytes, not characters, and applies to the host name taken above as well.
  if (name.size() > kMaxServiceNameBytes) {
    size_t end = kMaxServiceNameBytes;
    // name[end] is the first byte to be cut off, and it exists because the name is longer than the
    // limit. A byte of the form 10xxxxxx continues a character, so the cut moves back to that
    // character's start. With 62 ASCII bytes and then a two-byte character, name[63] is a
    // continuation byte, end becomes 62 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
      --end;
    name.resize(end);
  }
  return name;
}

// A missing value and a value of another kind both read as the empty string, so callers need no
// null check.
std::string StringSetting(const char* key) {
  CocoaSettings::ObjectPtr value = CocoaSettings::stringForKey(key);
  return value && value->kind() == Object::Kind::kString ? value->string()
                                                         : std::string();
}

// The list maps a device's UID to its name, and only the key decides. An empty UID never matches,
// so a device that sends none is asked about on each request.
bool IsAuthorisedDevice(const std::string& uid) {
  CocoaSettings::ObjectPtr list =
      CocoaSettings::dictionaryForKey(kSettingAuthList);
  return !uid.empty() && list && list->kind() == Object::Kind::kDictionary &&
         list->dictionary().count(uid) > 0;
}

// When the platform names no such folder, the result is `name` under the home directory, for
// example "Movies" there.
std::string FolderSetting(bool (*platform_dir)(FilePath*), const char* name) {
  FilePath folder;
  if (!platform_dir(&folder)) {
    file_util::GetHomeDir(&folder);
    folder = folder.Append(name);
  }
  return folder.value();
}

}  // namespace

// Only stores the environment and registers the instance; the objects that do the work are built
// in applicationDidFinishLaunching().
LumoraMacAppDelegate::LumoraMacAppDelegate(const Environment& environment)
    : environment_(environment) {
  g_instance = this;
}

// Cuts the ways back into this object before its members go: the delayed update check and the
// mirror observer both capture `this`, and the transport holds a pointer to the bridge. The null
// checks cover a delegate that is destroyed without having launched.
LumoraMacAppDelegate::~LumoraMacAppDelegate() {
  cf::RunLoop::Current()->CancelPerforms(this);
  if (mirror_observer_)
    defaults::UserDefaults::Standard().RemoveObserver(mirror_observer_);
  removeService();
  if (transport_)
    transport_->RemoveObserver(cppBridge_.get());
  g_instance = nullptr;
}

LumoraMacAppDelegate* LumoraMacAppDelegate::instance() {
  return g_instance;
}

void LumoraMacAppDelegate::setupDefaults() {
  // The distant past as the last check date makes the first automatic update check due, since the
  // time since then is far above 86400 seconds.
  Object::Dictionary registered = {
      {kSettingAuthList, Object::MakeDictionary({})},
      {kSettingMoviesPath,
       Object::String(FolderSetting(&file_util::GetMoviesDir, "Movies"))},
      {kSettingPicturesPath,
       Object::String(FolderSetting(&file_util::GetPicturesDir, "Pictures"))},
      {kSettingBonjourName, Object::String(base::SysInfo::GetHostName())},
      {kSettingListeningPort, Object::String(std::to_string(kDefaultPort))},
      {kSettingListeningPortAuto, Object::Boolean(true)},
      {kSettingCheckForUpdatesAtStartup, Object::Boolean(true)},
      {kSettingShowWindowAtStartup, Object::Boolean(true)},
      {kSettingLastUpdateCheckDate, Object::Date(kDistantPast)},
      {kSettingCrashFlag, Object::Boolean(false)},
      {kSettingMirrorImage, Object::Boolean(false)},
      {kSettingWebHost, Object::String(LUMORA_WEB_HOST)},
  };
  defaults::UserDefaults::Standard().RegisterDefaults(registered);

  // An older run stored the port as a number.
  CocoaSettings::ObjectPtr port =
      CocoaSettings::objectForKey(kSettingListeningPort);
  // The port is kept as text, like its registered default, so a stored number 8080 is rewritten as
  // "8080".
  if (port && port->kind() != Object::Kind::kString) {
    CocoaSettings::setString(std::to_string(CocoaSettings::IntValue(port)),
                             kSettingListeningPort);
  }

  // A new version drops the stored mirror choice. Storing the version afterwards makes this happen
  // once per change and not at each launch.
  if (isAppVersionChanged()) {
    CocoaSettings::removeObjectForKey(kSettingMirrorImage);
    CocoaSettings::setString(appkit::kMainBundle.version, kSettingVersion);
  }
}

// A first run has no stored version and counts as changed. The test is for inequality, so going
// back to a lower version counts too.
bool LumoraMacAppDelegate::isAppVersionChanged() {
  CocoaSettings::ObjectPtr version =
      CocoaSettings::objectForKey(kSettingVersion);
  return !version || version->kind() != Object::Kind::kString ||
         version->string() != appkit::kMainBundle.version;
}

// The result lies between 1 and 65535, which startListening() relies on when it narrows the port
// to 16 bits: 70000 would turn into 4464 there. Zero is refused as well, because
// restartTransport() uses it to mean that no particular port is wanted.
int LumoraMacAppDelegate::storedListeningPort() {
  const int port = CocoaSettings::intForKey(kSettingListeningPort);
  if (port >= 1 && port <= 65535)
    return port;
  LOG(WARNING) << "ListeningPort \"" << StringSetting(kSettingListeningPort)
               << "\" is not a port; using " << kDefaultPort;
  return kDefaultPort;
}

// Runs before the rest of the launch so that later steps already have a log to write to. The
// folder is created before logfile::Init is given its path.
void LumoraMacAppDelegate::prepareForLaunching() {
  FilePath logs;
  file_util::GetLogsDir(&logs);
  logs = logs.Append("Trevalloc");
  file_util::CreateDirectory(logs);
  logfile::Init(logs.value().c_str(), 10, "Lumora-iPhone");
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      logfile::GetCurrentLogFile(), logging::LOG_TO_BOTH_FILE_AND_STDERR,
      logging::LOCK_WITH_LOCK_IMPL, logging::DELETE_OLD_LOG_FILE);
  logging::EnableLogProcessAndThread(true);
  logging::EnableLogTimestamp(true);

  LOG(INFO) << base::SysInfo::OperatingSystemName() << " v"
            << base::SysInfo::OperatingSystemVersion();
  LOG(INFO) << appkit::kMainBundle.name << " v" << appkit::kMainBundle.version
            << "." << appkit::kMainBundle.build_number << " (" << LUMORA_APP_ID
            << ")";

  // Read before it is set again: the old value tells whether the previous run ended without
  // reaching prepareForTerminating(). From the next line on, the stored flag is true for as long
  // as this run lasts.
  crash_flag_ = CocoaSettings::boolForKey(kSettingCrashFlag);
  CocoaSettings::setBool(true, kSettingCrashFlag);
}

// Builds the objects in the order they need each other: the bridge before whatever reports to it,
// the transport before the components that take its pointer, and the observers before listening
// starts.
void LumoraMacAppDelegate::applicationDidFinishLaunching() {
  prepareForLaunching();
  LOG(INFO) << "Application did started";

  appkit::Toolkit* toolkit = environment_.toolkit;
  window_ = toolkit->CreateMainWindow();
  // The callbacks look up transport_ when they are called, not now, so the controller can be made
  // before the transport exists. They must not be called until it does.
  settingsController = std::make_unique<SettingsController>(
      toolkit,
      SettingsController::Host{
          [this] { restartTransport(); },
          [this] { return static_cast<int>(transport_->GetLocalPort()); },
          &base::SysInfo::GetHostIPAddresses});
  authRequestController_ = std::make_unique<AuthRequestController>(toolkit);

  // One bridge observes the transport and the auth, video and action components, and passes their
  // reports to this object.
  cppBridge_ = std::make_unique<AppDelegateCppBridge>(this);
  AppDelegateCppBridge* bridge = cppBridge_.get();

  transport_ = std::make_unique<transport::Transport>();
  transport_->set_app_id(LUMORA_APP_ID);
  transport_->set_app_version(appkit::kMainBundle.version);
  transport_->AddObserver(bridge);

  authComponent_ = std::make_unique<component::AuthComponent>(
      transport_.get(), transport::kAuthComponentID);
  authComponent_->AddObserver(bridge);
  videoComponent_ = std::make_unique<component::VideoComponent>(
      transport_.get(), transport::kVideoComponentID);
  videoComponent_->AddObserver(bridge);
  audioComponent_ = std::make_unique<component::AudioComponent>(
      transport_.get(), transport::kAudioComponentID);
  actionComponent_ = std::make_unique<component::ActionComponent>(
      transport_.get(), transport::kActionComponentID);
  actionComponent_->AddObserver(bridge);

  videoDriver_ = std::make_unique<component::VideoDriver>();
  // Sets the starting value only; the observer added at the end of the launch follows later
  // changes.
  videoDriver_->set_mirror(CocoaSettings::boolForKey(kSettingMirrorImage));
  videoComponent_->AddObserver(videoDriver_.get());

  environment_.audio_driver->delegate = audioComponent_.get();

  snapshot_ = std::make_unique<component::Snapshot>();
  videoComponent_->AddObserver(snapshot_.get());

  // The movie file observes both components because it records the picture and the sound together.
  videoFile_ = std::make_unique<component::FFVideoFile>();
  videoComponent_->AddObserver(videoFile_.get());
  audioComponent_->AddObserver(videoFile_.get());

  // Comes after the observers are attached, so that the report that listening has started reaches
  // the bridge and leads to publishService().
  startListening(storedListeningPort());

  preview_ = std::make_unique<VideoPreviewView>(window_->preview());

  appkit::Menu menu = {
      {localized::Text("Show Window"),
       [this] { applicationShouldHandleReopen(false); }},
      {},
      {localized::Text("Check for Updates..."),
       [this] { checkForUpdates(false); }},
      {localized::Text("Support Request..."),
       [this] { supportReuestPressed(); }},
      {localized::Text("Help"), [this] { showHelp(); }},
      {localized::Text("Kestova Web Site"), [this] { openCompanyPage(); }},
      {localized::Text("Lumora Product Page"), [this] { openProductPage(); }},
      {},
      {localized::Text("Quit"),
       [toolkit] { toolkit->application()->Terminate(); }},
  };
  statusItem_ = toolkit->CreateStatusItem();
  statusItem_->SetImage("disconnected.png");
  statusItem_->SetToolTip("Kestova Lumora for iPhone");
  statusItem_->SetMenu(menu);
  window_->SetMenu(menu);
  if (!toolkit->application()->HasStatusBar())
    LOG(INFO) << "No status area on this desktop; the window's menu has the "
                 "status menu's commands";

  const struct {
    appkit::ToolButtonId id;
    const char* tip;
  } kToolTips[] = {
      {appkit::ToolButtonId::kSettings, "Settings"},
      {appkit::ToolButtonId::kSnapshot, "Snapshot"},
      {appkit::ToolButtonId::kVideoDir, "Open movies folder"},
      {appkit::ToolButtonId::kSnapshotDir, "Open pictures folder"},
      {appkit::ToolButtonId::kVideo, "Start recording"},
      {appkit::ToolButtonId::kEffects, "Effects"},
  };
  // The table holds text keys, which are looked up here when the tips are set.
  for (const auto& entry : kToolTips)
    window_->button(entry.id)->SetToolTip(localized::Text(entry.tip));
  window_->button(appkit::ToolButtonId::kEffects)->SetAction([this](auto*) {
    effectsPressed();
  });
  window_->button(appkit::ToolButtonId::kSettings)->SetAction([this](auto*) {
    settingsPressed();
  });
  window_->button(appkit::ToolButtonId::kVideo)
      ->SetAction([this](appkit::ToolButton* sender) { videoPressed(sender); });
  window_->button(appkit::ToolButtonId::kSnapshot)->SetAction([this](auto*) {
    snapshotPressed();
  });
  window_->button(appkit::ToolButtonId::kVideoDir)->SetAction([this](auto*) {
    videoDirPressed();
  });
  window_->button(appkit::ToolButtonId::kSnapshotDir)->SetAction([this](auto*) {
    snapshotDirPressed();
  });
  // Recording and snapshots need an accepted phone; acceptClient() turns these buttons on.
  setClientButtonsEnabled(false);

  if (CocoaSettings::boolForKey(kSettingShowWindowAtStartup))
    window_->MakeKeyAndOrderFront();
  else
    window_->OrderOut();

  if (CocoaSettings::boolForKey(kSettingCheckForUpdatesAtStartup)) {
    // The zero delay moves the check to a later pass of the run loop, after the launch has
    // returned. Passing `this` as the target lets the destructor cancel it.
    cf::RunLoop::Current()->PerformAfterDelay(
        this, cf::Duration{}, {cf::kDefaultMode},
        [this] { checkForUpdates(true); });
  }

  // Applies a change of the mirror setting to the running driver without a restart. The returned
  // handle is kept because the destructor needs it to remove the observer.
  mirror_observer_ = defaults::UserDefaults::Standard().AddObserver(
      kSettingMirrorImage, [this](const std::string&) {
        videoDriver_->set_mirror(
            CocoaSettings::boolForKey(kSettingMirrorImage));
      });
}

// Ends the connection and the listening first, then the recording and the audio, and last waits
// briefly for the phone.
void LumoraMacAppDelegate::applicationWillTerminate() {
  LOG(INFO) << "Application will terminate";
  transport_->Disconnect();
  transport_->StopListen();
  stopRecording();
  closeAudio();
  // Done before the wait below, so the crash flag is already cleared and written if the process is
  // ended during it.
  prepareForTerminating();

  // The disconnect notice is only queued; serve the loop until the phone's
  // connection has closed, or for a moment at most.
  cf::RunLoop* loop = cf::RunLoop::Current();
  const cf::Duration end = loop->Now() + cf::Seconds(kTerminateLingerSeconds);
  // Each pass lasts at most 0.05 s, so the connection count and the clock are looked at again
  // often. With a phone that never closes, the wait ends after about one second.
  while (transport_->connection_count() > 0 && loop->Now() < end)
    loop->RunInMode(cf::kDefaultMode, 0.05, true);
}

// Clears the flag set in prepareForLaunching(), and synchronizes at once because the process is
// about to end.
void LumoraMacAppDelegate::prepareForTerminating() {
  CocoaSettings::setBool(false, kSettingCrashFlag);
  CocoaSettings::synchronize();
}

// Also serves the menu's "Show Window". False tells the caller that the reopening has been dealt
// with here.
bool LumoraMacAppDelegate::applicationShouldHandleReopen(
    bool /*has_visible_windows*/) {
  window_->MakeKeyAndOrderFront();
  return false;
}

void LumoraMacAppDelegate::activateApplication() {
  appkit::Application* application = environment_.toolkit->application();
  if (!application->IsActive())
    application->Activate();
}

// The path is appended to the WebHost setting as it is, so `path` has to begin with a slash.
void LumoraMacAppDelegate::openWebPage(const char* path) {
  environment_.toolkit->workspace()->OpenURL(StringSetting(kSettingWebHost) +
                                             path);
}

void LumoraMacAppDelegate::showHelp() {
  openWebPage("/en/faq/sections/lumora_iphone.php");
}

void LumoraMacAppDelegate::openCompanyPage() {
  openWebPage("/");
}

void LumoraMacAppDelegate::openProductPage() {
  openWebPage("/kestova-lumora");
}

void LumoraMacAppDelegate::settingsPressed() {
  settingsController->show();
}

// The phone's platform and system come from the settings that transportDidConnect() fills, so a
// request can name the last phone even when none is connected.
void LumoraMacAppDelegate::supportReuestPressed() {
  SupportRequestController request(environment_.toolkit,
                                   StringSetting(kSettingWebHost));
  request.setClientPlatform(StringSetting(kSettingClientPlatform));
  request.setClientSystem(StringSetting(kSettingClientSystem));
  request.run();
}

// An automatic check stays quiet unless it finds an update, and is skipped within a day of the
// last one: 3600 seconds after a check it returns, while 90000 seconds after, it runs. A check
// asked for by the user ignores the date.
void LumoraMacAppDelegate::checkForUpdates(bool automatic) {
  if (automatic) {
    CocoaSettings::ObjectPtr last =
        CocoaSettings::objectForKey(kSettingLastUpdateCheckDate);
    if (last && last->kind() == Object::Kind::kDate) {
      const double since = NowSeconds() - last->date();
      // A date ahead of the clock (it was set back) counts as due.
      if (since >= 0 && since < kUpdateCheckIntervalSeconds)
        return;
    }
  } else {
    // Set before the test for a running check. If a quiet one is under way, no second one starts,
    // but its result is now shown to the user.
    withUI_ = true;
  }
  if (updatesChecker_)
    return;
  updatesChecker_ = std::make_unique<UpdatesChecker>(
      StringSetting(kSettingWebHost) + "/server/lumora-mac-latest.php",
      appkit::kMainBundle.version);
  updatesChecker_->setDelegate(this);
  updatesChecker_->start();
}

void LumoraMacAppDelegate::updatesCheckerDidFindUpdate(
    UpdatesChecker* checker) {
  // RunModal returns the index of the chosen button, so 0 is "Download Now". updatesChecker_ stays
  // set while the alert is open, which keeps another check from starting meanwhile.
  const int chosen = environment_.toolkit->alerts()->RunModal(
      localized::Fill(localized::Text("Update available"),
                      checker->updateVersion()),
      localized::Text("Update available info"),
      {localized::Text("Download Now"), localized::Text("Later")});
  if (chosen == 0)
    openProductPage();
  finishUpdateCheck();
}

void LumoraMacAppDelegate::updatesCheckerDidNotFindUpdate(UpdatesChecker*) {
  if (withUI_) {
    LumoraAlerts(environment_.toolkit->alerts())
        .alert(localized::Text("Version is up-to-date"));
  }
  finishUpdateCheck();
}

void LumoraMacAppDelegate::updatesCheckerDidFail(UpdatesChecker*) {
  if (withUI_) {
    LumoraAlerts(environment_.toolkit->alerts())
        .alert(localized::Text("Update check failed"));
  }
  finishUpdateCheck();
}

// The common end of a check, whatever its result. It resets withUI_ so that the next automatic
// check is quiet again.
void LumoraMacAppDelegate::finishUpdateCheck() {
  withUI_ = false;
  // Called from the checker's own report: it goes on a later pass.
  std::shared_ptr<UpdatesChecker> done(std::move(updatesChecker_));
  done->setDelegate(nullptr);
  // The empty task holds the last reference, so the checker is destroyed by the run loop after its
  // own callback has returned. The pointer is shared because a std::function must be copyable.
  cf::RunLoop::Current()->Post([done] {});
  // Stored after a failure as well, so a failed check also puts off the next automatic one by a
  // day.
  CocoaSettings::setObject(Object::Date(NowSeconds()),
                           kSettingLastUpdateCheckDate);
}

// Port 0 leaves the choice of a free port to the system. The outcome arrives through
// transportDidStartListening().
void LumoraMacAppDelegate::startListening(int port) {
  transport_->StartListen(static_cast<unsigned short>(port));
}

void LumoraMacAppDelegate::transportDidStartListening(
    transport::Transport* transport) {
  LOG(INFO) << "Did start listen on " << transport->GetLocalHost() << ":"
            << transport->GetLocalPort();
  // Publishing waits for this report because the real port is known only once listening has begun.
  publishService();
}

void LumoraMacAppDelegate::transportDidStopListening(transport::Transport*) {
  LOG(INFO) << "Did stop listen";
  removeService();
}

// Replaces an earlier advertisement, so at most one exists. The port comes from the transport and
// not from the settings, which may differ from it when the system chose the port.
void LumoraMacAppDelegate::publishService() {
  if (appServise)
    removeService();
  appServise =
      environment_.services(kServiceDomain, kServiceType,
                            ServiceName(StringSetting(kSettingBonjourName)),
                            transport_->GetLocalPort());
  // Set before Publish() so that the result has somewhere to go.
  appServise->SetDelegate(this);
  appServise->Publish();
}

// Does nothing without a service, so stopping, publishing anew and destruction can all call it.
void LumoraMacAppDelegate::removeService() {
  if (!appServise)
    return;
  // The member is emptied first, so code that runs during Stop() finds no service. The delegate is
  // cleared before Stop(), so a removal made here brings no netServiceDidStop().
  std::unique_ptr<dnssd::Service> service = std::move(appServise);
  service->SetDelegate(nullptr);
  service->Stop();
}

void LumoraMacAppDelegate::netServiceDidPublish(dnssd::Service* service) {
  LOG(INFO) << "Network service published: " << service->name();
}

void LumoraMacAppDelegate::netServiceDidNotPublish(dnssd::Service* service) {
  LOG(WARNING) << "Network service publishing failed: " << service->name();
}

void LumoraMacAppDelegate::netServiceDidStop(dnssd::Service* service) {
  LOG(INFO) << "Network service stopped: " << service->name();
}

// Applies changed port settings. The advertisement is not touched here: the stop and start reports
// of the transport remove it and publish it with the new port.
void LumoraMacAppDelegate::restartTransport() {
  LOG(INFO) << "Restarting transport...";
  const bool any_port = CocoaSettings::boolForKey(kSettingListeningPortAuto);
  const int port = any_port ? 0 : storedListeningPort();
  transport_->StopListen();
  startListening(port);
}

void LumoraMacAppDelegate::transportDidConnect(
    transport::Transport* transport) {
  LOG(INFO) << "Did connect to " << transport->GetRemoteHost() << ":"
            << transport->GetRemotePort();
  // Gives each connection its own number, so a dialog opened for an earlier one can be told apart.
  ++connection_serial_;
  const std::string platform = transport->GetClientPlatform();
  // Empty details do not overwrite what an earlier phone left. The system is stored only when both
  // parts are known, for example "iPhone OS" and "4.1" as "iPhone OS v4.1".
  if (!platform.empty())
    CocoaSettings::setString(platform, kSettingClientPlatform);
  const std::string name = transport->GetClientSysName();
  const std::string version = transport->GetClientSysVersion();
  if (!name.empty() && !version.empty())
    CocoaSettings::setString(name + " v" + version, kSettingClientSystem);
}

// Puts the window, the status item, the recording and the audio back to the state without a phone.
void LumoraMacAppDelegate::transportDidDisconnect(transport::Transport*) {
  LOG(INFO) << "Did disconnect";
  preview_->setShowSplashImage(true);
  preview_->setResolutionHidden(true);
  authRequestController_->close();
  // -1 stands for no open request.
  auth_request_serial_ = -1;
  stopRecording();
  statusItem_->SetImage("disconnected.png");
  setClientButtonsEnabled(false);
  closeAudio();
  // The next phone's pictures set the size anew.
  frame_width_ = 0;
  frame_height_ = 0;
}

void LumoraMacAppDelegate::authComponentDidReceiveAuthData(
    component::AuthComponent*,
    const component::AuthData& data) {
  LOG(INFO) << "Received auth data. Name: " << data.name
            << " UID: " << ShortUID(data.uid);
  // Kept because the user's answer comes later, and a permanent one needs the UID and the name.
  auth_request_ = data;
  if (IsAuthorisedDevice(data.uid)) {
    acceptClient();
    return;
  }
  showAuthRequestDialog(data.name);
}

void LumoraMacAppDelegate::showAuthRequestDialog(
    const std::string& device_name) {
  activateApplication();
  // Notes which connection the dialog is about before it appears; the two answer methods compare
  // this number.
  auth_request_serial_ = connection_serial_;
  authRequestController_->setDelegate(this);
  authRequestController_->showWithDeviceName(device_name);
}

// Takes the answer only while the connection that asked is still there. If the dialog opened for
// connection 3 and the phone has since come back as connection 4, the numbers differ and the
// answer is dropped.
void LumoraMacAppDelegate::authRequestDidAccept(AuthRequestController*,
                                                bool permanent) {
  if (auth_request_serial_ != connection_serial_ || !connected()) {
    LOG(INFO) << "Dropping an answer for a connection that has ended";
    return;
  }
  // Each request takes one answer; a second one would no longer match.
  auth_request_serial_ = -1;
  // An empty UID is not stored, since IsAuthorisedDevice() would never match it.
  if (permanent && auth_request_.uid.empty()) {
    LOG(WARNING) << "A device without a UID is allowed this time only";
  } else if (permanent) {
    // The list is stored as one value, so it is copied, extended and written back whole. Writing
    // only the new entry would lose the other devices. A known UID just gets its new name.
    CocoaSettings::ObjectPtr stored =
        CocoaSettings::dictionaryForKey(kSettingAuthList);
    Object::Dictionary list;
    if (stored && stored->kind() == Object::Kind::kDictionary)
      list = stored->dictionary();
    list[auth_request_.uid] = Object::String(auth_request_.name);
    CocoaSettings::setDictionary(Object::MakeDictionary(std::move(list)),
                                 kSettingAuthList);
  }
  acceptClient();
}

// Needs the same match of connections as an acceptance. The refusal is not stored, so the device
// is asked about again next time.
void LumoraMacAppDelegate::authRequestDidReject(AuthRequestController*,
                                                bool /*permanent*/) {
  if (auth_request_serial_ != connection_serial_ || !connected()) {
    LOG(INFO) << "Dropping an answer for a connection that has ended";
    return;
  }
  auth_request_serial_ = -1;
  authComponent_->Reject();
}

// Shared by known devices and by the user's consent. The audio is not opened here but on the
// report that follows, authComponentDidAccept().
void LumoraMacAppDelegate::acceptClient() {
  authComponent_->Accept();
  statusItem_->SetImage("connected.png");
  setClientButtonsEnabled(true);
}

void LumoraMacAppDelegate::authComponentDidAccept(component::AuthComponent*) {
  LOG(INFO) << "Connection was accepted.";
  // A repeated request on this connection: the units already run.
  if (!audio_open_)
    openAudio();
}

void LumoraMacAppDelegate::authComponentDidReject(component::AuthComponent*) {
  LOG(INFO) << "Connection was rejected.";
  // The desktop's sound must not keep flowing to a phone turned away after
  // an earlier acceptance.
  closeAudio();
}

void LumoraMacAppDelegate::openAudio() {
  component::AudioDriver* driver = environment_.audio_driver;
  // A failed open may have opened one of the units; closing takes both.
  audio_open_ = true;
  // Start() is called only after a successful Open(); audio_open_ stays true either way, so
  // closeAudio() still cleans up.
  if (driver->Open())
    driver->Start();
}

// The flag makes repeated calls harmless: disconnecting, a rejection and termination can each call
// this, in whatever order they come.
void LumoraMacAppDelegate::closeAudio() {
  if (!audio_open_)
    return;
  environment_.audio_driver->Stop();
  environment_.audio_driver->Close();
  audio_open_ = false;
}

void LumoraMacAppDelegate::videoComponentHasFrame(
    component::VideoComponent*,
    const component::VideoFrameData& frame) {
  // startRecording() needs this size to create the movie.
  frame_width_ = static_cast<int>(frame.width);
  frame_height_ = static_cast<int>(frame.height);
  // The view keeps its own copy: the frame's bytes go with the call.
  std::unique_ptr<cg::Image> image;
  // The first image only refers to the frame's bytes, hence the copy. When it cannot be made,
  // `image` stays null and the view is given null.
  if (std::unique_ptr<cg::Image> over = component::CreateImageOverFrame(frame))
    image = cg::Image::CreateCopy(over->layout(), over->bytes(), over->length(),
                                  true);
  preview_->setResolution(
      {static_cast<float>(frame.width), static_cast<float>(frame.height)});
  preview_->setResolutionHidden(false);
  preview_->setShowSplashImage(false);
  preview_->setFrameImage(std::move(image));
}

void LumoraMacAppDelegate::actionComponentDidReceiveAction(
    component::ActionComponent*,
    unsigned int action) {
  // Requests from the phone: 1 starts a recording, 2 stops it and 3 takes a snapshot. DoAction()
  // sends the same numbers the other way. Other values are ignored.
  switch (action) {
    case 1:
      startRecording();
      break;
    case 2:
      stopRecording();
      break;
    case 3:
      makeSnapshot();
      break;
    default:
      break;
  }
}

void LumoraMacAppDelegate::startRecording() {
  if (!connected()) {
    LOG(WARNING) << "Transport not connected yet.";
    return;
  }
  // Without a frame on this connection there is no picture size to open a movie with.
  if (frame_width_ < 1 || frame_height_ < 1)
    return;
  appkit::ToolButton* button = window_->button(appkit::ToolButtonId::kVideo);
  // Set here as well as by a click, because the phone can also start a recording.
  button->SetState(true);
  button->SetToolTip(localized::Text("Stop recording"));
  startRecordTimer();
  preview_->setRecordTimerHidden(false);
  // A repeated start refreshes the button and the timer but keeps writing to the same file.
  if (videoFile_->recording())
    return;
  const FilePath folder(StringSetting(kSettingMoviesPath));
  if (!file_util::CreateDirectory(folder))
    LOG(INFO) << "Couldn't create recording directory";
  const FilePath path =
      folder.Append(FilePath::FileNameFromCurrentDateTime("Video", "", "mov"));
  // The phone is told of the start only when the file was really opened.
  if (videoFile_->StartRecording(path, frame_width_, frame_height_))
    actionComponent_->DoAction(1);
}

// Can be called without a recording, as on each disconnect: the button, timer and label are reset
// in any case, while the file and the notice to the phone depend on recording().
void LumoraMacAppDelegate::stopRecording() {
  appkit::ToolButton* button = window_->button(appkit::ToolButtonId::kVideo);
  button->SetState(false);
  button->SetToolTip(localized::Text("Start recording"));
  stopRecordTimer();
  preview_->setRecordTimerHidden(true);
  if (videoFile_->recording()) {
    videoFile_->StopRecording();
    actionComponent_->DoAction(2);
  }
}

void LumoraMacAppDelegate::startRecordTimer() {
  // Ends a timer that is still running, so there is never more than one.
  stopRecordTimer();
  cf::RunLoop* loop = cf::RunLoop::Current();
  const cf::Duration interval = cf::Seconds(kRecordTimerSeconds);
  recordTimer_ =
      std::make_unique<cf::RunLoopTimer>(loop, loop->Now() + interval, interval,
                                         [this] { recordTimerFireMethod(); });
  // The common modes keep the time moving while the loop runs in another of them, such as during
  // menu tracking.
  recordTimer_->Add({cf::kCommonModes});
}

void LumoraMacAppDelegate::stopRecordTimer() {
  if (!recordTimer_)
    return;
  recordTimer_->Invalidate();
  recordTimer_.reset();
}

// Turns microseconds into the shown seconds and the milliseconds for the phone, to be sent only in
// seconds divisible by five. 5200000 gives 5200 ms and 5 s, so it is sent; 6000000 gives 6 s and
// is not. A negative time, or one beyond 32 bits of milliseconds (about 49.7 days), is logged and
// not sent.
LumoraMacAppDelegate::RecordTick LumoraMacAppDelegate::RecordTickFor(
    int64_t elapsed_us) {
  const int64_t record_time = elapsed_us / 1000;
  const int64_t seconds = record_time / 1000;
  const bool fits = record_time >= 0 && record_time <= UINT32_MAX;
  if (!fits)
    LOG(ERROR) << "Check failed: recordTime <= kuint32max. ";
  return {static_cast<unsigned int>(record_time), static_cast<double>(seconds),
          fits && seconds % 5 == 0};
}

void LumoraMacAppDelegate::recordTimerFireMethod() {
  const RecordTick tick = RecordTickFor(videoFile_->elapsed());
  preview_->setRecordTime(tick.seconds);
  if (tick.send)
    actionComponent_->SendRecordTime(tick.milliseconds);
}

void LumoraMacAppDelegate::makeSnapshot() {
  makeSnapshotToDir(std::nullopt, std::nullopt);
}

// Missing arguments fall back to the pictures folder and a name made from the current date and
// time. Returns false without a connection, and otherwise whether the picture was written.
bool LumoraMacAppDelegate::makeSnapshotToDir(
    const std::optional<std::string>& dir,
    const std::optional<std::string>& file_name) {
  if (!connected())
    return false;
  const std::string name =
      file_name ? *file_name
                : FilePath::FileNameFromCurrentDateTime("Image", "", "jpg");
  const FilePath folder(dir ? *dir : StringSetting(kSettingPicturesPath));
  if (!file_util::CreateDirectory(folder))
    LOG(INFO) << "Couldn't create directory for snapshot";
  const bool written = snapshot_->MakeSnapshot(folder.Append(name));
  actionComponent_->DoAction(3);
  return written;
}

// The button has already changed its state when this runs, so an on state means that the user
// wants to start.
void LumoraMacAppDelegate::videoPressed(appkit::ToolButton* sender) {
  if (sender->state())
    startRecording();
  else
    stopRecording();
}

void LumoraMacAppDelegate::snapshotPressed() {
  makeSnapshot();
}

void LumoraMacAppDelegate::openFolderSetting(const char* key) {
  const FilePath folder(StringSetting(key));
  // Created first, since the folder may not exist before the first recording or snapshot.
  file_util::CreateDirectory(folder);
  environment_.toolkit->workspace()->OpenFolder(folder.value());
}

void LumoraMacAppDelegate::videoDirPressed() {
  openFolderSetting(kSettingMoviesPath);
}

void LumoraMacAppDelegate::snapshotDirPressed() {
  openFolderSetting(kSettingPicturesPath);
}

// Covers just the two buttons that need a phone; the settings and folder buttons work without one.
void LumoraMacAppDelegate::setClientButtonsEnabled(bool enabled) {
  window_->button(appkit::ToolButtonId::kVideo)->SetEnabled(enabled);
  window_->button(appkit::ToolButtonId::kSnapshot)->SetEnabled(enabled);
}

bool LumoraMacAppDelegate::connected() const {
  // The null check covers calls made before the launch has created the transport.
  return transport_ && transport_->IsConnected();
}
