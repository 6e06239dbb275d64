/*
 * Drives the phone's screens in a Qt window against a loopback HTTP server, clicking buttons by
 * their text. The server's answer is swapped between the FAQ and Support steps, and after each of
 * those clicks the test runs the loop until the expected widget or controller shows. The shared
 * Application is handed local objects, so it is given null again before they go away.
 */
#include <unistd.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/app/AboutViewController.h"
#include "LumoraiPhone/Sources/app/Localizable.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"
#include "LumoraiPhone/Sources/app/SupportRequestController.h"
#include "base/logfile.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/user_defaults.h"
#include "platform/qt_loop/cf_qt_driver.h"
#include "platform/qt_loop/qt_test_util.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/fake_url_opener.h"
#include "platform/uikit/qt/qt_phone_window.h"
#include "tests/http/loopback_http_server.h"

namespace {

// Finds a button by its exact text among those on show. Hidden ones are skipped, since a screen's
// widgets may stay in the tree while another screen is up. Null when there is none, so callers
// assert before they click.
QPushButton* Button(QWidget* window, const QString& text) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible())
      return button;
  }
  return nullptr;
}

// The About screen's buttons work through the window: FAQ shows the
// server's page in the browser, Support shows the upload's progress and
// then the form in the browser.
TEST(PhoneAboutTest, AboutBrowserAndSupportScreens) {
  // The process id keeps runs side by side from sharing stored defaults; the file is unlinked at
  // the end.
  defaults::UserDefaults::SetStandardProgram("phone_about_test_" +
                                             std::to_string(getpid()));
  phone::InstallLocalizableStrings();
  uikit::SetBundleInfo({{"CFBundleDisplayName", "Lumora"},
                        {"CFBundleVersion", "2.0.1"},
                        {"NSHumanReadableCopyright", "Copyright Kestova"}});
  // QApplication keeps references to argc and argv, so they have to outlive it.
  int argc = 1;
  char name[] = "phone_about_unittests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  qt_loop::CfQtDriver driver(cf::RunLoop::Current());
  http_test::LoopbackHttpServer server;
  server.SetAnswer(200,
                   "<h2>Frequently asked questions</h2>"
                   "<p><b>Which desktop do I need?</b> Any computer running "
                   "the Lumora desktop program on the same Wi-Fi network.</p>"
                   "<p><a href=\"/more\">More questions</a></p>",
                   "text/html");
  logfile::Init("/nonexistent", 10, "Lumora-iPhone");
  uikit::FakeUrlOpener opener;
  uikit::Application::shared().setUrlOpener(&opener);

  uikit::ViewController detecting;
  uikit::ViewController connect;
  phone::LumoraViewController camera;
  phone::AboutViewController about(server.base_url());
  {
    // An inner block, so that the window and the delegate are destroyed before the controllers,
    // the server and the QApplication.
    phone::LumoraAppDelegate delegate(
        {&detecting, &connect, &camera, [] { return true; }});
    delegate.setSupportRequestFactory([&] {
      auto support =
          std::make_shared<phone::SupportRequestController>(server.base_url());
      support->setDelegate(&delegate);
      return support;
    });
    delegate.rootController()->pushViewController(&connect, false);
    delegate.rootController()->pushViewController(&about, false);
    uikit::Application::shared().setRootViewController(
        delegate.rootController());
    uikit::QtPhoneWindow window;
    window.widget()->show();
    window.Sync();
    window.widget()->grab().save("phone_about_screen.png");

    ASSERT_NE(nullptr, Button(window.widget(), "FAQ"));
    Button(window.widget(), "FAQ")->click();
    QTextBrowser* page = nullptr;
    // The browser widget may appear before its text has loaded, so the wait checks for both and
    // looks the widget up afresh on each pass.
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      page = window.widget()->findChild<QTextBrowser*>();
      return page && page->toPlainText().contains("Which desktop");
    }));
    window.widget()->grab().save("phone_browser.png");
    ASSERT_NE(nullptr, Button(window.widget(), "\u2715"));
    Button(window.widget(), "\u2715")->click();
    window.Sync();
    EXPECT_EQ(&about, uikit::Application::shared().visibleViewController());

    // The upload waits at "Sending..." until the server answers.
    server.SetAnswer(200, "abc.gz");
    // Has to come before the click: with the answer held back the bar rests at 70, where otherwise
    // the upload could finish before the wait below saw it.
    server.Hold();
    ASSERT_NE(nullptr, Button(window.widget(), "Support"));
    Button(window.widget(), "Support")->click();
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      auto* bar = window.widget()->findChild<QProgressBar*>();
      return bar && bar->value() == 70;
    }));
    window.widget()->grab().save("phone_support_screen.png");
    server.Release();
    // The cast gives null while another kind of controller is on top, so a non-null result means
    // the form has opened.
    ASSERT_TRUE(qt_loop::RunUntil([&] {
      return dynamic_cast<phone::SimpleWebBrowserController*>(
                 uikit::Application::shared().visibleViewController()) !=
             nullptr;
    }));
    auto* form = static_cast<phone::SimpleWebBrowserController*>(
        uikit::Application::shared().visibleViewController());
    // Checks the path and that a version parameter is there, not its value.
    EXPECT_NE(std::string::npos,
              form->startURL().find("/en/support/lumora_iphone.php?version="));
    // Closing the form leaves the About screen.
    window.Sync();
    ASSERT_NE(nullptr, Button(window.widget(), "\u2715"));
    Button(window.widget(), "\u2715")->click();
    window.Sync();
    EXPECT_EQ(&about, uikit::Application::shared().visibleViewController());
    // The shared Application outlives this block, so it must let go of the delegate's root
    // controller first.
    uikit::Application::shared().setRootViewController(nullptr);
  }
  uikit::Application::shared().setUrlOpener(nullptr);
  unlink(defaults::UserDefaults::Standard().path().c_str());
}

}  // namespace
