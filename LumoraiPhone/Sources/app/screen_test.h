// What the connection screens' tests share: a settings store of the test
// program's own, the main loop on a manual clock, Wi-Fi present, and the
// application delegate launched with the screen under test as its connect
// screen; torn down with whatever alerts are left.
#ifndef LUMORAIPHONE_SOURCES_APP_SCREEN_TEST_H_
#define LUMORAIPHONE_SOURCES_APP_SCREEN_TEST_H_

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/defaults/user_defaults.h"
#include "platform/phone_audio/backend.h"
#include "platform/reachability/reachability.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class ScreenTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("phone_screen_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  void SetUp() override {
    loop_->SetClock(&clock_);
    reachability::SetStatusOverride(reachability::kReachableViaWiFi);
  }
  void TearDown() override {
    uikit::Application::shared().Terminate();
    DismissAlerts();
    delegate_.reset();
    cf::RunPendingPasses(loop_);
    loop_->SetClock(nullptr);
    reachability::SetStatusOverride(std::nullopt);
  }

  // Launches the program and shows `connect` as camera detection ends;
  // `tip` says whether the first run's tip is due.
  void Launch(uikit::ViewController* connect,
              std::function<bool()> isManualConnect,
              bool tip = false) {
    delegate_ = std::make_unique<LumoraAppDelegate>(LumoraAppDelegate::Screens{
        &detecting_, connect, &camera_, std::move(isManualConnect)});
    uikit::Application::shared().Launch(delegate_.get());
    // The launch's first start would ask for the tip.
    Settings::setBool(!tip, kSettingInfoShown);
    delegate_->hardwareDetectionCompleted();
    cf::RunPendingPasses(loop_);
  }
  void Advance(double seconds) {
    clock_.Advance(cf::Seconds(seconds));
    cf::RunPendingPasses(loop_);
  }
  static void DismissAlerts() {
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
  cf::ManualClock clock_;
  phone_audio::Backend audio_{phone_audio::Backend::Clock::kManual};
  uikit::ViewController detecting_;
  LumoraViewController camera_;
  std::unique_ptr<LumoraAppDelegate> delegate_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_SCREEN_TEST_H_
