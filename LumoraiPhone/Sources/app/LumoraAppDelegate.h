// The phone program's application delegate: it sets up logging, asks to
// report a crash when the last run did not end normally, makes the one
// transport and the channel components, watches the network, and turns the
// transport's events into navigation and alerts: a connection pushes the
// camera screen, every failure or end shows one alert and returns to the
// connect screen. Every screen reaches the transport, the components and
// the network state through instance().
//
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_LUMORAAPPDELEGATE_H_
#define LUMORAIPHONE_SOURCES_APP_LUMORAAPPDELEGATE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"
#include "LumoraiPhone/Sources/app/SupportRequestController.h"
#include "LumoraiPhone/Sources/transport/TransportDelegate.h"
#include "base/values.h"
#include "platform/avcapture/notification_center.h"
#include "platform/defaults/object.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"

namespace reachability {
class Reachability;
}  // namespace reachability

namespace uikit {
class NavigationController;
class ViewController;
}  // namespace uikit

namespace phone {

class ActionComponent;
class AuthorizationTransport;
class LumoraAudioComponent;
class LumoraViewController;
class VideoComponent;

inline constexpr char kReachabilityChangedNotification[] =
    "kNetworkReachabilityChangedNotification";

class LumoraAppDelegate : public uikit::ApplicationDelegate,
                          public uikit::AlertViewDelegate,
                          public SupportRequestControllerDelegate,
                          public SimpleWebBrowserControllerDelegate,
                          public TransportDelegate {
 public:
  // What the program's main interface makes: the screens, which outlive
  // the delegate. `isManualConnect` answers whether the connect screen
  // shows its manual address form.
  struct Screens {
    // The navigation's root: camera detection.
    uikit::ViewController* hardwareDetectingController = nullptr;
    uikit::ViewController* connectController = nullptr;
    LumoraViewController* lumoraController = nullptr;
    std::function<bool()> isManualConnect;
  };

  explicit LumoraAppDelegate(Screens screens);
  ~LumoraAppDelegate() override;
  LumoraAppDelegate(const LumoraAppDelegate&) = delete;
  LumoraAppDelegate& operator=(const LumoraAppDelegate&) = delete;

  // The running delegate; null outside its life.
  static LumoraAppDelegate* instance();

  // Registers `handler` for the monitor's change notification; an
  // observer without a handler is refused with a warning.
  static void addReachabilityObserver(
      const void* observer,
      const avcapture::NotificationCenter::Callback& handler);
  static void removeReachabilityObserver(const void* observer);

  // uikit::ApplicationDelegate.
  bool applicationDidFinishLaunching(uikit::Application* application) override;
  void applicationWillTerminate(uikit::Application* application) override;

  // uikit::AlertViewDelegate.
  void alertViewDidDismissWithButtonIndex(uikit::AlertView* alert,
                                          int index) override;

  // Whether the system opens `url` (none: the probe address); shows
  // "Browser restricted" when it cannot and `showAlert` is set.
  bool canOpenURL(const std::optional<std::string>& url, bool showAlert);
  // Presents the support upload when the system opens web addresses.
  void openSupportForm();
  // What makes the support upload's screen; until one is set, the support
  // form opens nothing.
  void setSupportRequestFactory(
      std::function<std::shared_ptr<uikit::ViewController>()> factory) {
    supportRequestFactory_ = std::move(factory);
  }
  std::string supportFormUrl() const;

  // SupportRequestControllerDelegate: the form opens in the in-app browser
  // over the support screen.
  bool supportRequestControllerShouldOpenURL(
      SupportRequestController* controller,
      const std::string& url) override;
  // SimpleWebBrowserControllerDelegate: every modal screen goes.
  bool simpleWebBrowserControllerDismissPressed(
      SimpleWebBrowserController* browser) override;

  // Camera detection is done: the connect screen follows.
  void hardwareDetectionCompleted();

  // Reachable over the local network.
  bool isWiFiPresent() const;
  void reachabilityChanged();

  AuthorizationTransport* transport() const { return transport_.get(); }
  VideoComponent* videoComponent() const { return videoComponent_.get(); }
  ActionComponent* actionComponent() const { return actionComponent_.get(); }
  // Null on the model that has no audio.
  LumoraAudioComponent* audioComponent() const { return audioComponent_.get(); }
  reachability::Reachability* reachability() const {
    return reachability_.get();
  }
  uikit::NavigationController* rootController() const {
    return rootController_.get();
  }

  // The "DesktopAppInfo" kept of a host's handshake information: its system
  // name and version, each only when it is a string.
  static defaults::ObjectPtr DesktopAppInfo(const DictionaryValue& info);

  // TransportDelegate.
  void transportWillConnect(BaseTransport* transport) override;
  void transportDidConnect(BaseTransport* transport) override;
  void transportDidDisconnect(BaseTransport* transport) override;
  void connectFailedWithCode(int code) override;
  void connectionErrorWithCode(int code) override;

 private:
  void prepareForLaunching();
  void showSendReportAlert();
  // The alert of key K ("K.message", "K.title"), the idle timer back on,
  // and the connect screen.
  void failWithAlertKey(const std::string& key);

  const Screens screens_;
  std::unique_ptr<uikit::NavigationController> rootController_;
  std::unique_ptr<AuthorizationTransport> transport_;
  std::unique_ptr<VideoComponent> videoComponent_;
  std::unique_ptr<ActionComponent> actionComponent_;
  std::unique_ptr<LumoraAudioComponent> audioComponent_;
  std::unique_ptr<reachability::Reachability> reachability_;
  int prevNetStatus = 0;
  std::shared_ptr<uikit::AlertView> sendReportAlert_;
  std::function<std::shared_ptr<uikit::ViewController>()>
      supportRequestFactory_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_LUMORAAPPDELEGATE_H_
