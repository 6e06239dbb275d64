#include "LumoraiPhone/Sources/app/AboutViewController.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/localized/localized.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/fake_url_opener.h"

namespace phone {
namespace {

// The About screen pushed over the connect screen of a delegate that is
// not launched.
class AboutViewControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    uikit::SetBundleInfo({{"CFBundleVersion", "2.0.1"},
                          {"NSHumanReadableCopyright", "Copyright Kestova"}});
    uikit::Application::shared().setUrlOpener(&opener_);
    delegate_->rootController()->pushViewController(&connect_, false);
    delegate_->rootController()->pushViewController(&about_, false);
    about_.view();
  }
  void TearDown() override {
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
    delegate_.reset();
    cf::RunPendingPasses(cf::RunLoop::Current());
    uikit::Application::shared().setUrlOpener(nullptr);
  }

  uikit::FakeUrlOpener opener_;
  uikit::ViewController detecting_;
  uikit::ViewController connect_;
  LumoraViewController camera_;
  std::unique_ptr<LumoraAppDelegate> delegate_ =
      std::make_unique<LumoraAppDelegate>(LumoraAppDelegate::Screens{
          &detecting_, &connect_, &camera_, [] { return false; }});
  // Pages load from a port where nothing listens.
  AboutViewController about_{"http://127.0.0.1:1"};
};

TEST_F(AboutViewControllerTest, ShowsVersionAndCopyright) {
  EXPECT_EQ("Kestova Lumora for iPhone v2.0.1",
            about_.productVersion()->text());
  EXPECT_EQ("Copyright Kestova", about_.productCopyright()->text());
  const std::vector<std::string> titles = {
      about_.supportButton()->currentTitle(),
      about_.faqButton()->currentTitle(),
      about_.tellFriendButton()->currentTitle(),
      about_.backButton()->currentTitle()};
  EXPECT_EQ(
      (std::vector<std::string>{"Support", "FAQ", "Tell a Friend", "Back"}),
      titles);
}

// The FAQ and the home page open in a browser over the About screen, or
// not at all, with an alert, where web pages do not open.
TEST_F(AboutViewControllerTest, LinksOpenInTheBrowser) {
  struct Case {
    uikit::Button* button;
    const char* url;
  };
  const Case cases[] = {
      {about_.faqButton(),
       "http://127.0.0.1:1/en/faq/sections/lumora_iphone.php"},
      {about_.bottomLink(), "http://127.0.0.1:1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opener_.can_open = true;
    c.button->tap();
    auto* browser =
        dynamic_cast<SimpleWebBrowserController*>(about_.modalViewController());
    ASSERT_NE(nullptr, browser);
    EXPECT_EQ(c.url, browser->startURL());
    browser->webView()->stopLoading();
    browser->closePage();
    EXPECT_EQ(nullptr, about_.modalViewController());

    opener_.can_open = false;
    c.button->tap();
    EXPECT_EQ(nullptr, about_.modalViewController());
    uikit::AlertView* alert = uikit::Application::shared().topAlert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(localized::Text("Browser restricted"), alert->message());
    alert->dismissWithClickedButtonIndex(0, false);
  }
}

// Support closes a browser the About screen shows, then presents the
// support screen over everything.
TEST_F(AboutViewControllerTest, SupportOpensTheSupportScreen) {
  int made = 0;
  delegate_->setSupportRequestFactory([&made] {
    ++made;
    return std::make_shared<uikit::ViewController>();
  });
  about_.faqButton()->tap();
  ASSERT_NE(nullptr, about_.modalViewController());
  about_.supportButton()->tap();
  EXPECT_EQ(nullptr, about_.modalViewController());
  EXPECT_EQ(1, made);
  EXPECT_NE(nullptr, delegate_->rootController()->modalViewController());
  delegate_->rootController()->dismissModalViewControllerAnimated(false);
}

// Without a mail account the mail goes to the desktop's mail program, its
// subject and body escaped so that "&" or "#" cannot cut it short.
TEST_F(AboutViewControllerTest, TellAFriendEscapesTheMailAddress) {
  char folder[] = "/tmp/about_test_XXXXXX";
  const std::string resources = mkdtemp(folder);
  std::ofstream(resources + "/tell_about.html") << "A & B #1?\n";
  uikit::SetBundleResourceDirectory(resources);
  about_.tellFriendButton()->tap();
  uikit::SetBundleResourceDirectory("");
  std::filesystem::remove_all(resources);
  EXPECT_EQ(std::vector<std::string>{"mailto:?subject=Mail.title&body="
                                     "A%20%26%20B%20%231%3F%0A"},
            opener_.opened);
}

TEST_F(AboutViewControllerTest, BackReturnsToTheConnectScreen) {
  about_.backButton()->tap();
  EXPECT_EQ(&connect_, delegate_->rootController()->topViewController());
}

}  // namespace
}  // namespace phone
