/*
 * Runs the phone's application delegate through its life against scripted surroundings and checks
 * what the user would see. The fixture owns the screens, a hand-clocked audio backend and a fake
 * URL opener, and each test using it launches a delegate and then raises its events by direct
 * calls, posted notifications or a scripted host on the loopback address. Results are read back
 * from shared state: the application's alerts and visible screen, the stored settings and the log
 * file. Settings outlive a single delegate, so tests that depend on a stored value clear it first,
 * and those that launch repeatedly destroy the old delegate before the next launch.
 */
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "base/logfile.h"
#include "lumora_build_config.h"
#include "platform/avcapture/capture_device.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "platform/phone_audio/backend.h"
#include "platform/uikit/fake_url_opener.h"
#include "platform/uikit/scripted_front_end.h"
#include "platform/uikit/view_controller.h"
#include "tests/peer/scripted_host.h"
#include "transport/transport_constants.h"

namespace phone {
namespace {

class LumoraAppDelegateTest : public testing::Test {
 protected:
  // The settings program name carries the process id, so test processes running side by side do
  // not read or overwrite each other's stored values.
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("phone_app_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  void SetUp() override {
    uikit::Application::shared().setUrlOpener(&opener_);
    connect_.setTitle("Connect");
  }
  // The order matters: termination and the alerts' dismissal happen while the delegate still
  // exists to hear of them, and only then is it destroyed. The pending run loop passes come after
  // that, so work queued by one test does not run in the next. The opener is a member of the
  // fixture, so the application must let go of it before the fixture dies.
  void TearDown() override {
    uikit::Application::shared().Terminate();
    // Each pass takes the top alert, so stacked alerts all go; index 0 is "No" on the crash
    // question and thus opens no support form.
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
    delegate_.reset();
    cf::RunPendingPasses(loop_);
    uikit::Application::shared().setUrlOpener(nullptr);
    device::SetMachineNameOverride("");
  }

  // Takes the program as far as the connect screen. make_unique builds the new delegate before the
  // assignment destroys an old one, so a test that launches again resets delegate_ first to keep
  // the two lives apart. The lambda reads manual_ at each call, which lets a test change the
  // answer after launch.
  void Launch() {
    delegate_ = std::make_unique<LumoraAppDelegate>(LumoraAppDelegate::Screens{
        &detecting_, &connect_, &camera_, [this] { return manual_; }});
    uikit::Application::shared().Launch(delegate_.get());
    delegate_->hardwareDetectionCompleted();
  }

  uikit::ViewController* Visible() const {
    return uikit::Application::shared().visibleViewController();
  }
  std::string AlertTitle() const {
    uikit::AlertView* alert = uikit::Application::shared().topAlert();
    return alert ? alert->title() : "";
  }

  phone_audio::Backend audio_{phone_audio::Backend::Clock::kManual};
  cf::RunLoop* loop_ = cf::RunLoop::Current();
  uikit::FakeUrlOpener opener_;
  uikit::ViewController detecting_;
  uikit::ViewController connect_;
  LumoraViewController camera_;
  bool manual_ = false;
  // Declared last and so destroyed first, because it holds pointers to the screens above.
  std::unique_ptr<LumoraAppDelegate> delegate_;
};

// A first start asks nothing; a start after a run that never terminated
// asks once, and "Yes" opens the support form.
TEST_F(LumoraAppDelegateTest, CrashQuestionAfterARunThatDidNotFinish) {
  // Without a stored version the launch counts as a first start, whatever earlier tests left in
  // the settings.
  Settings::removeObjectForKey("Version");
  int support_screens = 0;
  Launch();
  EXPECT_EQ(nullptr, uikit::Application::shared().topAlert());
  // The flag is false for as long as the program runs and becomes true only on termination, so a
  // killed run leaves it false for the next launch to find.
  EXPECT_FALSE(Settings::boolForKey(kSettingAppDidFinishNormally));
  // The run ends without termination, as a killed one does.
  delegate_.reset();

  Launch();
  // The factory can be set after the launch because it is needed only when the question is
  // answered.
  delegate_->setSupportRequestFactory([&] {
    ++support_screens;
    return std::make_shared<uikit::ViewController>();
  });
  ASSERT_EQ(1u, uikit::Application::shared().alerts().size());
  uikit::AlertView* question = uikit::Application::shared().topAlert();
  EXPECT_EQ("Report about the crash?", question->message());
  EXPECT_EQ((std::vector<std::string>{"No", "Yes"}), question->buttonTitles());
  // Index 1 is "Yes", as the button titles checked above show.
  question->dismissWithClickedButtonIndex(1, true);
  EXPECT_EQ(1, support_screens);
  EXPECT_NE(nullptr, delegate_->rootController()->modalViewController());
  delegate_->rootController()->dismissModalViewControllerAnimated(false);

  uikit::Application::shared().Terminate();
  EXPECT_TRUE(Settings::boolForKey(kSettingAppDidFinishNormally));
  delegate_.reset();
  Launch();
  EXPECT_EQ(nullptr, uikit::Application::shared().topAlert());
}

// The log names the device by a fingerprint, never by its identifier.
TEST_F(LumoraAppDelegateTest, LogsNoDeviceIdentifier) {
  Launch();
  std::ifstream file(logfile::GetCurrentLogFile());
  std::stringstream log;
  log << file.rdbuf();
  EXPECT_EQ(std::string::npos, log.str().find(device::UniqueIdentifier()));
  // An empty log would pass the check above too; finding this tag proves that the log was really
  // read.
  const size_t line = log.str().find("UniqID: ");
  ASSERT_NE(std::string::npos, line);
  // The tag is 8 characters long, so line + 8 is the first character after it. Nine characters are
  // taken: eight hex digits and the line's end. A shorter fingerprint puts the newline among the
  // first eight and fails the digit check; a longer one fails the newline check.
  const std::string fingerprint = log.str().substr(line + 8, 9);
  EXPECT_EQ(std::string::npos,
            fingerprint.substr(0, 8).find_first_not_of("0123456789abcdef"));
  EXPECT_EQ('\n', fingerprint[8]);
}

TEST_F(LumoraAppDelegateTest, ModelWithoutAudioHasNoAudioComponent) {
  const struct {
    const char* machine;
    bool audio;
  } kCases[] = {{"iPhone1,2", false}, {"iPhone3,1", true}, {"x86_64", true}};
  for (const auto& c : kCases) {
    // Set before the launch, since the model decides whether the audio component gets made.
    device::SetMachineNameOverride(c.machine);
    Launch();
    EXPECT_EQ(c.audio, delegate_->audioComponent() != nullptr) << c.machine;
    EXPECT_NE(nullptr, delegate_->videoComponent());
    EXPECT_NE(nullptr, delegate_->actionComponent());
    uikit::Application::shared().Terminate();
    delegate_.reset();
  }
}

// Every failure shows one alert and ends on the connect screen with the
// idle timer back on.
TEST_F(LumoraAppDelegateTest, FailureEventsShowTheirAlert) {
  // The five codes from -994 to -998 have their own alert whether or not the manual form is shown.
  // Other connect failures, such as 61 and -1, take "Manual" or "Bonjour" from that form's state.
  // For connection errors only 0 and -993 here are a normal end; -995 has its own text as a
  // connect failure but is plain "broken" as a connection error.
  const struct {
    bool connect_failure;  // else a connection error
    int code;
    bool manual;
    const char* key;
  } kCases[] = {
      {true, -994, true, "Connect.serverBusy"},
      {true, -995, false, "Connect.handshakeTimeout"},
      {true, -996, true, "Connect.authTimeout"},
      {true, -997, false, "Connect.authFailed"},
      {true, -998, true, "Connect.badHandshake"},
      {true, 61, true, "Manual.connectFailed"},
      {true, -1, false, "Bonjour.connectFailed"},
      {false, 0, true, "Disconnect.normal"},
      {false, -993, false, "Disconnect.normal"},
      {false, 32, false, "Disconnect.broken"},
      {false, -995, true, "Disconnect.broken"},
  };
  Launch();
  for (const auto& c : kCases) {
    manual_ = c.manual;
    // The camera screen and the disabled idle timer imitate a live connection. Without them the
    // checks for the connect screen and the timer would hold before the event did anything.
    delegate_->rootController()->pushViewController(&camera_, false);
    uikit::Application::shared().setIdleTimerDisabled(true);
    if (c.connect_failure)
      delegate_->connectFailedWithCode(c.code);
    else
      delegate_->connectionErrorWithCode(c.code);
    EXPECT_EQ(std::string(c.key) + ".title", AlertTitle()) << c.code;
    ASSERT_EQ(1u, uikit::Application::shared().alerts().size());
    EXPECT_EQ(std::string(c.key) + ".message",
              uikit::Application::shared().topAlert()->message());
    EXPECT_EQ(std::vector<std::string>{"OK"},
              uikit::Application::shared().topAlert()->buttonTitles());
    EXPECT_EQ(&connect_, Visible()) << c.key;
    EXPECT_FALSE(uikit::Application::shared().idleTimerDisabled());
    // The alert has to go before the next case, which again expects exactly one.
    uikit::Application::shared().topAlert()->dismissWithClickedButtonIndex(
        0, false);
  }
}

TEST_F(LumoraAppDelegateTest, ReachabilityObserverNeedsAHandler) {
  Launch();
  // The counter's address doubles as the observer's identity and, further down, as a foreign
  // sender. The count ends at 1: the monitor's first post adds one, the foreign post none, and the
  // post after removal none. No run loop turns in between, so the handler must be called during
  // the post itself.
  int calls = 0;
  LumoraAppDelegate::addReachabilityObserver(&calls, nullptr);
  LumoraAppDelegate::addReachabilityObserver(
      &calls, [&](const avcapture::Notification&) { ++calls; });
  avcapture::NotificationCenter::Default()->Post(
      {kReachabilityChangedNotification, delegate_->reachability(), {}});
  // Another sender's notification is not the monitor's.
  avcapture::NotificationCenter::Default()->Post(
      {kReachabilityChangedNotification, &calls, {}});
  LumoraAppDelegate::removeReachabilityObserver(&calls);
  avcapture::NotificationCenter::Default()->Post(
      {kReachabilityChangedNotification, delegate_->reachability(), {}});
  EXPECT_EQ(1, calls);
}

TEST_F(LumoraAppDelegateTest, BrowserRestricted) {
  Launch();
  opener_.can_open = false;
  // With no address given the probe address is tried, and with showAlert off a refusal is reported
  // by the return value alone.
  EXPECT_FALSE(delegate_->canOpenURL(std::nullopt, false));
  EXPECT_EQ(nullptr, uikit::Application::shared().topAlert());
  delegate_->openSupportForm();
  ASSERT_NE(nullptr, uikit::Application::shared().topAlert());
  EXPECT_EQ("Browser restricted",
            uikit::Application::shared().topAlert()->message());
  EXPECT_EQ(nullptr, delegate_->rootController()->modalViewController());
}

// Over 127.0.0.1 with a scripted host: the connection pushes the camera
// screen and stores the host's system; a host text with an escape
// sequence reaches the terminal without it; the host's end of the
// connection returns to the connect screen with one alert.
TEST_F(LumoraAppDelegateTest, ConnectPushesTheCameraScreen) {
  const struct {
    transport::VersionWords version;
    const char* system_name;
    bool stores;
  } kCases[] = {
      {{2, 0, 1, 17}, "Desk\x1b[2J\x1b]0;owned\x07top", true},
      {{1, 5, 0, 3}, "Old", false},
  };
  for (const auto& c : kCases) {
    // Clears what an earlier case stored; otherwise the second host, whose system must not be
    // stored, would appear to have stored one.
    Settings::removeObjectForKey(kSettingDesktopAppInfo);
    Launch();
    transport::test::ScriptedHost host(c.version, c.system_name);
    delegate_->transport()->connectToAddress(htonl(INADDR_LOOPBACK),
                                             host.port());
    // The host has no thread of its own here: it advances only when polled, so the condition polls
    // it on each check while the same loop serves the transport.
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      host.Poll();
      return Visible() == &camera_;
    }));
    EXPECT_TRUE(uikit::Application::shared().idleTimerDisabled());
    defaults::ObjectPtr info =
        Settings::dictionaryForKey(kSettingDesktopAppInfo);
    ASSERT_EQ(c.stores, info != nullptr);
    if (info) {
      defaults::ObjectPtr name = info->dictionary().at(kDesktopAppSystemName);
      // The stored name still holds the control characters; they are dropped only when the text is
      // drawn, as the checks below show.
      EXPECT_EQ(c.system_name, name->string());
      camera_.view();
      camera_.resolutionIndicator()->setText(name->string());
      // The indicator starts hidden and no video has started here, so it must be shown by hand to
      // appear in the description.
      camera_.resolutionIndicator()->setHidden(false);
      const std::string screen = uikit::ScriptedFrontEnd().Describe();
      EXPECT_EQ(std::string::npos, screen.find('\x1b')) << screen;
      EXPECT_EQ(std::string::npos, screen.find('\x07')) << screen;
      // Only the escape and bell characters vanish. The printable rest of each sequence stays as
      // harmless text, so "Desk", "[2J", "]0;owned" and "top" run together.
      EXPECT_NE(std::string::npos, screen.find("Desk[2J]0;ownedtop"));
    }
    host.Close();
    ASSERT_TRUE(cf::RunUntil(loop_, [&] {
      host.Poll();
      return Visible() == &connect_;
    }));
    EXPECT_EQ(1u, uikit::Application::shared().alerts().size());
    EXPECT_FALSE(uikit::Application::shared().idleTimerDisabled());
    // Ending normally keeps the next case's launch from asking about a crash, which would add a
    // second alert to the count.
    uikit::Application::shared().Terminate();
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
    delegate_.reset();
  }
}

// DesktopAppInfo is static, so no delegate is launched. The result is an object even when nothing
// qualifies: the "none" and "not strings" cases expect an empty dictionary, not null.
TEST(DesktopAppInfoTest, KeepsOnlyStrings) {
  const struct {
    const char* what;
    std::function<void(DictionaryValue*)> fill;
    std::map<std::string, std::string> expected;
  } kCases[] = {
      {"both",
       [](DictionaryValue* info) {
         info->SetString("SystemName", "Linux");
         info->SetString("SystemVersion", "6.1");
       },
       {{kDesktopAppSystemName, "Linux"}, {kDesktopAppSystemVersion, "6.1"}}},
      {"none", [](DictionaryValue*) {}, {}},
      {"not strings",
       [](DictionaryValue* info) {
         info->SetInteger("SystemName", 7);
         info->Set("SystemVersion", new ListValue);
       },
       {}},
      {"one",
       [](DictionaryValue* info) { info->SetString("SystemVersion", "9"); },
       {{kDesktopAppSystemVersion, "9"}}},
  };
  for (const auto& c : kCases) {
    DictionaryValue info;
    c.fill(&info);
    defaults::ObjectPtr stored = LumoraAppDelegate::DesktopAppInfo(info);
    // Copied into a plain map so that the comparison is by content and also catches a key that
    // should have been left out.
    std::map<std::string, std::string> got;
    for (const auto& [key, value] : stored->dictionary())
      got[key] = value->string();
    EXPECT_EQ(c.expected, got) << c.what;
  }
}

}  // namespace
}  // namespace phone
