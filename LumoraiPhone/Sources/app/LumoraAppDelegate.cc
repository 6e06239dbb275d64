/*
 * Ties the phone program together: it starts logging and settings, builds the transport with its
 * video, audio and action components, and moves the navigation between screens. Detection comes
 * first; its completion pushes the connect screen, a connection pushes the camera screen, and a
 * disconnect or failure pops back to the connect screen. Transport callbacks also switch the idle
 * timer and choose the alert. A flag in the settings, false while the program runs and true after
 * a normal end, decides at launch whether to offer a crash report.
 */
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"

#include <openssl/evp.h>

#include <cstdio>
#include <utility>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/UIDevice+Helpers.h"
#include "LumoraiPhone/Sources/action/ActionComponent.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "base/logging.h"
#include "base/values.h"
#include "lumora_build_config.h"
#include "platform/defaults/object.h"
#include "platform/device/device.h"
#include "platform/localized/localized.h"
#include "platform/reachability/reachability.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/view_controller.h"
#include "transport/transport_constants.h"

namespace phone {
namespace {

// The delegate now alive, set by its constructor and cleared by its destructor; null outside that
// span, so callers of instance() check it.
LumoraAppDelegate* g_instance = nullptr;

// The host admits a remembered device by its identifier alone and the logs
// are uploaded, so the log carries only a short fingerprint of it.
std::string Fingerprint(const std::string& identifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(identifier.data(), identifier.size(), digest, &length,
                  EVP_sha256(), nullptr) ||
      length < 4)
    return "?";
  // Four digest bytes as two hex digits each, plus the terminating zero: 0a 1b 2c 3d becomes
  // "0a1b2c3d".
  char text[9];
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", digest[0], digest[1],
                digest[2], digest[3]);
  return text;
}

// The connect failures with an alert of their own.
const char* FailureKey(int code) {
  // Returns the stem of an alert's text keys. Null tells connectFailedWithCode() to choose a
  // general alert by the way the user connected.
  switch (code) {
    case kTransportErrorDesktopBusy:
      return "Connect.serverBusy";
    case kTransportErrorHandshakeTimeout:
      return "Connect.handshakeTimeout";
    case kTransportErrorAuthorizationTimeout:
      return "Connect.authTimeout";
    case kTransportErrorAuthorizationRejected:
      return "Connect.authFailed";
    case kTransportErrorIncompatible:
      return "Connect.badHandshake";
    default:
      return nullptr;
  }
}

}  // namespace

LumoraAppDelegate::LumoraAppDelegate(Screens screens)
    : screens_(std::move(screens)),
      rootController_(std::make_unique<uikit::NavigationController>(
          screens_.hardwareDetectingController)) {
  g_instance = this;
}

// Everything that holds a plain pointer to this object or its root controller is released first:
// the alert, the transport, the application and the notification centre. Otherwise a later event
// would call into a destroyed delegate.
LumoraAppDelegate::~LumoraAppDelegate() {
  if (sendReportAlert_)
    sendReportAlert_->setDelegate(nullptr);
  if (transport_)
    transport_->unregisterReceiver(this);
  if (uikit::Application::shared().rootViewController() ==
      rootController_.get())
    uikit::Application::shared().setRootViewController(nullptr);
  avcapture::NotificationCenter::Default()->RemoveObserver(this);
  g_instance = nullptr;
}

LumoraAppDelegate* LumoraAppDelegate::instance() {
  return g_instance;
}

// An empty handler is logged and not registered, as there would be nothing to call.
void LumoraAppDelegate::addReachabilityObserver(
    const void* observer,
    const avcapture::NotificationCenter::Callback& handler) {
  if (!handler) {
    PHONE_LOG(kLogWarning,
              "Observer doesn't respond to [reachabilityChanged:]");
    return;
  }
  // Registered for the sender reachability_, so observers should be added after launching has
  // created it; before that the sender is null.
  avcapture::NotificationCenter::Default()->AddObserver(
      observer, kReachabilityChangedNotification,
      g_instance ? g_instance->reachability_.get() : nullptr, handler);
}

void LumoraAppDelegate::removeReachabilityObserver(const void* observer) {
  avcapture::NotificationCenter::Default()->RemoveObserver(
      observer, kReachabilityChangedNotification,
      g_instance ? g_instance->reachability_.get() : nullptr);
}

// Logging has to be set up before the lines about the system, model and program version can reach
// the log file.
void LumoraAppDelegate::prepareForLaunching() {
  FilePath logs;
  if (file_util::GetLogsDir(&logs))
    file_util::CreateDirectory(logs);
  logfile::Init(logs.value().c_str(), 10, "Lumora-iPhone");
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      logfile::GetCurrentLogFile(), logging::LOG_TO_BOTH_FILE_AND_STDERR,
      logging::LOCK_WITH_LOCK_IMPL, logging::DELETE_OLD_LOG_FILE);
  logging::EnableLogProcessAndThread(true);
  logging::EnableLogTimestamp(true);
  logging::SetMinLogLevel(0);

  PHONE_LOG(kLogInfo, "System: %s v%s", device::SystemName().c_str(),
            device::SystemVersion().c_str());
  const std::string model = UIDevice::currentDevice().platformName();
  PHONE_LOG(kLogInfo, "Model: %s", model.empty() ? "(null)" : model.c_str());
  PHONE_LOG(kLogInfo, "Name: %s", device::DeviceName().c_str());
  PHONE_LOG(kLogInfo, "UniqID: %s",
            Fingerprint(device::UniqueIdentifier()).c_str());
  PHONE_LOG(kLogInfo, "%s v%s.%s (%d)",
            uikit::BundleInfoValue("CFBundleDisplayName").c_str(),
            uikit::BundleInfoValue("CFBundleVersion").c_str(),
            uikit::BundleInfoValue("BuildNumber").c_str(), LUMORA_APP_ID);
}

// The order matters: settings before the crash flag is read, logging before anything is logged,
// and the transport before the components built on it. The window comes last, since showing it
// starts camera detection, which may complete at once.
bool LumoraAppDelegate::applicationDidFinishLaunching(
    uikit::Application* application) {
  Settings::initialize();
  prepareForLaunching();
  // The flag still holds the last run's outcome here, so it is read before being set to false for
  // this run. It is saved at once, because a crash gives no later chance.
  if (!Settings::boolForKey(kSettingAppDidFinishNormally))
    showSendReportAlert();
  Settings::setBool(false, kSettingAppDidFinishNormally);
  Settings::synchronize();

  PHONE_LOG(kLogInfo, "Create transport & components");
  transport_ = std::make_unique<AuthorizationTransport>(LUMORA_APP_ID);
  transport_->registerReceiver(this);
  videoComponent_ = std::make_unique<VideoComponent>(
      transport_.get(), transport::kVideoComponentID);
  videoComponent_->addObserver(screens_.lumoraController);
  // On this model audioComponent_ stays null, so there is no audio to observe.
  if (UIDevice::currentDevice().platformType() != kPlatformIPhone3G) {
    audioComponent_ = std::make_unique<LumoraAudioComponent>(
        transport_.get(), transport::kAudioComponentID);
    audioComponent_->addObserver(screens_.lumoraController);
  }
  actionComponent_ = std::make_unique<ActionComponent>(
      transport_.get(), transport::kActionComponentID);
  actionComponent_->setDelegate(screens_.lumoraController);

  reachability_ = std::make_unique<reachability::Reachability>();
  // Added after reachability_ exists, because the registration names it as the sender.
  addReachabilityObserver(
      this, [this](const avcapture::Notification&) { reachabilityChanged(); });
  // Turns the notifier's callback into a notification, so that several observers can follow the
  // network and not just this object.
  reachability_->startNotifier([this] {
    avcapture::NotificationCenter::Default()->Post(
        {kReachabilityChangedNotification, reachability_.get(), {}});
  });
  prevNetStatus = reachability_->currentReachabilityStatus();

  application->setStatusBarHidden(false);
  rootController_->setNavigationBarHidden(true);
  application->setRootViewController(rootController_.get());
  application->makeKeyAndVisible();
  return true;
}

// The counterpart of launching. The delegate stays registered while the transport disconnects, and
// the notifier is stopped before its object goes. The normal-end flag is written after that, so a
// crash during the shutdown still counts as a crash.
void LumoraAppDelegate::applicationWillTerminate(uikit::Application*) {
  if (transport_) {
    transport_->disconnect();
    transport_->unregisterReceiver(this);
  }
  avcapture::NotificationCenter::Default()->RemoveObserver(this);
  if (reachability_)
    reachability_->stopNotifier();
  reachability_.reset();
  Settings::setBool(true, kSettingAppDidFinishNormally);
  Settings::synchronize();
  PHONE_LOG(kLogInfo, "Exit");
}

void LumoraAppDelegate::showSendReportAlert() {
  // "No" is the cancel button, so any other index means that the user agreed to send a report.
  sendReportAlert_ = uikit::AlertView::Create(
      "",
      localized::Fill(localized::Text("Report about the crash?"),
                      uikit::BundleInfoValue("CFBundleDisplayName")),
      this, localized::Text("No"), {localized::Text("Yes")});
  sendReportAlert_->show();
}

void LumoraAppDelegate::alertViewDidDismissWithButtonIndex(
    uikit::AlertView* alert,
    int index) {
  // Other alerts may report here too; only the crash question is handled.
  if (!sendReportAlert_ || alert != sendReportAlert_.get())
    return;
  const bool report = index != alert->cancelButtonIndex();
  // The answer is read from the alert before this releases it, and the alert is gone before the
  // form opens.
  sendReportAlert_.reset();
  if (report)
    openSupportForm();
}

bool LumoraAppDelegate::canOpenURL(const std::optional<std::string>& url,
                                   bool showAlert) {
  // A null address asks whether web pages open at all.
  const bool can =
      uikit::Application::shared().canOpenURL(url ? *url : LUMORA_WEB_HOST);
  if (!can && showAlert)
    alert(localized::Text("Browser restricted"));
  return can;
}

void LumoraAppDelegate::openSupportForm() {
  // If web pages cannot be opened, the user is told and no form appears. Without a factory nothing
  // happens.
  if (!canOpenURL(std::nullopt, true) || !supportRequestFactory_)
    return;
  rootController_->presentModalViewController(supportRequestFactory_(), true);
}

std::string LumoraAppDelegate::supportFormUrl() const {
  return std::string(LUMORA_WEB_HOST) + "/en/support/lumora_iphone.php?";
}

bool LumoraAppDelegate::supportRequestControllerShouldOpenURL(
    SupportRequestController* controller,
    const std::string& url) {
  // The page opens in a browser on top of the support form. Its dismissal comes back to
  // simpleWebBrowserControllerDismissPressed(), hence the delegate.
  auto browser = std::make_shared<SimpleWebBrowserController>();
  browser->setDelegate(this);
  browser->navigate(url);
  controller->presentModalViewController(std::move(browser), true);
  return false;
}

bool LumoraAppDelegate::simpleWebBrowserControllerDismissPressed(
    SimpleWebBrowserController* /*browser*/) {
  // Asked of the root controller, which presented the support form underneath, and not of the form
  // or the browser.
  rootController_->dismissModalViewControllerAnimated(true);
  return false;
}

void LumoraAppDelegate::hardwareDetectionCompleted() {
  rootController_->pushViewController(screens_.connectController, true);
}

// False before launching has created reachability_ and after termination has dropped it.
bool LumoraAppDelegate::isWiFiPresent() const {
  return reachability_ && reachability_->currentReachabilityStatus() ==
                              reachability::kReachableViaWiFi;
}

void LumoraAppDelegate::reachabilityChanged() {
  const int status = reachability_ ? reachability_->currentReachabilityStatus()
                                   : reachability::kNotReachable;
  PHONE_LOG(kLogInfo, "WiFi network %s available",
            status == reachability::kReachableViaWiFi ? "is" : "isn't");
  prevNetStatus = status;
}

void LumoraAppDelegate::transportWillConnect(BaseTransport*) {
  PHONE_LOG(kLogInfo, "Connecting...");
}

void LumoraAppDelegate::transportDidConnect(BaseTransport*) {
  PHONE_LOG(kLogInfo, "Connected");
  // The screen must not lock while the phone serves as a camera. transportDidDisconnect() and
  // failWithAlertKey() turn the timer on again, so each way out of a connection has to pass
  // through one of them.
  uikit::Application::shared().setIdleTimerDisabled(true);
  rootController_->pushViewController(screens_.lumoraController, true);
  // When the host sent no information, the setting keeps what an earlier connection stored.
  if (const DictionaryValue* info = transport_->remoteAppInfo())
    Settings::setDictionary(DesktopAppInfo(*info), kSettingDesktopAppInfo);
}

// Copies just the listed keys, renamed for the settings. If SystemName is a string and
// SystemVersion a number, only the name is stored; with neither usable the result is an empty
// dictionary.
defaults::ObjectPtr LumoraAppDelegate::DesktopAppInfo(
    const DictionaryValue& info) {
  defaults::Object::Dictionary stored;
  const std::pair<const char*, const char*> kKeys[] = {
      {"SystemName", kDesktopAppSystemName},
      {"SystemVersion", kDesktopAppSystemVersion},
  };
  for (const auto& [from, to] : kKeys) {
    std::string text;
    // The host's block is outside input: only string values count.
    if (info.GetStringWithoutPathExpansion(from, &text))
      stored[to] = defaults::Object::String(text);
  }
  return defaults::Object::MakeDictionary(std::move(stored));
}

void LumoraAppDelegate::transportDidDisconnect(BaseTransport*) {
  PHONE_LOG(kLogInfo, "Disconnected");
  uikit::Application::shared().setIdleTimerDisabled(false);
  rootController_->popToViewController(screens_.connectController, true);
}

// A code with its own alert uses that one. For the rest, the way of connecting decides: a manual
// connection gets the hint about address and port, others the Bonjour text. An unset
// isManualConnect counts as not manual.
void LumoraAppDelegate::connectFailedWithCode(int code) {
  PHONE_LOG(kLogInfo, "Connect failed. Code: %d", code);
  const char* key = FailureKey(code);
  if (!key) {
    key = screens_.isManualConnect && screens_.isManualConnect()
              ? "Manual.connectFailed"
              : "Bonjour.connectFailed";
  }
  failWithAlertKey(key);
}

// For connections that were already up: code 0 and a disconnect by the desktop count as a normal
// end, anything else as a lost connection.
void LumoraAppDelegate::connectionErrorWithCode(int code) {
  PHONE_LOG(kLogInfo, "Connection error: Code: %d", code);
  failWithAlertKey(code == 0 || code == kTransportErrorDesktopDisconnected
                       ? "Disconnect.normal"
                       : "Disconnect.broken");
}

// Takes a stem such as "Disconnect.broken" and looks up "Disconnect.broken.message" and
// "Disconnect.broken.title", so both must be in the string table. The way back to the connect
// screen is the same for failed attempts and lost connections.
void LumoraAppDelegate::failWithAlertKey(const std::string& key) {
  uikit::Application::shared().setIdleTimerDisabled(false);
  alert(localized::Text(key + ".message"), localized::Text(key + ".title"));
  rootController_->popToViewController(screens_.connectController, true);
}

}  // namespace phone
