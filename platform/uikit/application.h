// The phone application: its delegate's launch and termination, the one
// window's root screen, the alerts on screen (the newest on top), the
// idle-timer, status-bar and network-activity flags, and opening web and
// mail addresses. Becoming active follows the launch and resigning active
// precedes termination; the program never goes to the background here.
// Main thread only.
#ifndef PLATFORM_UIKIT_APPLICATION_H_
#define PLATFORM_UIKIT_APPLICATION_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/alert_view.h"
#include "platform/uikit/url_opener.h"

namespace uikit {

class ViewController;

inline constexpr char kApplicationDidBecomeActiveNotification[] =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr char kApplicationWillResignActiveNotification[] =
    "UIApplicationWillResignActiveNotification";
inline constexpr char kApplicationDidEnterBackgroundNotification[] =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr char kApplicationWillEnterForegroundNotification[] =
    "UIApplicationWillEnterForegroundNotification";

class Application;

class ApplicationDelegate {
 public:
  virtual bool applicationDidFinishLaunching(Application* application) = 0;
  virtual void applicationWillTerminate(Application* /*application*/) {}
  virtual void applicationDidBecomeActive(Application* /*application*/) {}
  virtual void applicationWillResignActive(Application* /*application*/) {}

 protected:
  virtual ~ApplicationDelegate() = default;
};

class Application {
 public:
  static Application& shared();

  ApplicationDelegate* delegate() const { return delegate_; }
  // Tells the delegate the application launched, then that it became
  // active.
  void Launch(ApplicationDelegate* delegate);
  // Resigning active, then termination; once.
  void Terminate();

  // The window's screen; shown (its appearance calls made) by
  // makeKeyAndVisible.
  ViewController* rootViewController() const { return root_; }
  void setRootViewController(ViewController* controller);
  void makeKeyAndVisible();
  // The screen the user sees.
  ViewController* visibleViewController() const;

  // Newest last.
  const std::vector<std::shared_ptr<AlertView>>& alerts() const {
    return alerts_;
  }
  AlertView* topAlert() const;

  bool idleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled);
  bool statusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden);
  bool networkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool visible);

  bool canOpenURL(const std::string& url) const;
  bool openURL(const std::string& url);
  // Null restores the system's opener. Not owned.
  void setUrlOpener(UrlOpener* opener);

 private:
  friend class AlertView;

  Application();
  void ShowAlert(std::shared_ptr<AlertView> alert);
  void RemoveAlert(AlertView* alert);

  ApplicationDelegate* delegate_ = nullptr;
  bool terminated_ = false;
  ViewController* root_ = nullptr;
  std::vector<std::shared_ptr<AlertView>> alerts_;
  bool idleTimerDisabled_ = false;
  bool statusBarHidden_ = false;
  bool networkActivity_ = false;
  std::unique_ptr<UrlOpener> systemOpener_;
  UrlOpener* opener_;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_APPLICATION_H_
