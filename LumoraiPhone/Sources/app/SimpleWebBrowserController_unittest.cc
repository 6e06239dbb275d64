/*
 * Drives the browser through a run loop against a loopback HTTP server, with a plain view
 * controller at the root of the modal screens. A page test sets the server's answer, shows the
 * browser, waits for the load and then compares the buttons, the page, the network indicator or
 * the request lines the server saw. The indicator and the alerts belong to the shared application,
 * so TearDown clears alerts left by a test. The activity tests use a browser that is never shown,
 * since the count needs no view.
 */
#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "tests/http/loopback_http_server.h"

namespace phone {
namespace {

bool NetworkActivity() {
  return uikit::Application::shared().networkActivityIndicatorVisible();
}

std::vector<std::string> RequestLines(
    const http_test::LoopbackHttpServer& server) {
  std::vector<std::string> lines;
  // The request line is the head up to its first line break; without one, find gives npos and
  // substr keeps the whole head.
  for (const auto& received : server.received())
    lines.push_back(received.head.substr(0, received.head.find("\r\n")));
  return lines;
}

class SimpleWebBrowserTest : public testing::Test {
 protected:
  void TearDown() override {
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
    cf::RunPendingPasses(loop_);
  }

  bool WaitForLoad(SimpleWebBrowserController* browser) {
    return cf::RunUntil(
        loop_, [browser] { return !browser->webView()->isLoading(); }, 60);
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
  http_test::LoopbackHttpServer server_;
  uikit::ViewController parent_;
};

// The start page loads when the browser is shown, with the indicator on
// meanwhile; back and forward follow the history; showing the browser
// again reloads its page.
TEST_F(SimpleWebBrowserTest, LoadsPagesWithHistory) {
  server_.SetAnswer(200, "<p>page</p>", "text/html; charset=utf-8");
  auto browser = std::make_shared<SimpleWebBrowserController>();
  browser->navigate(server_.base_url() + "/one");
  // The answer is held back so that the loading state can be checked before the page can arrive.
  server_.Hold();
  parent_.presentModalViewController(browser, false);
  EXPECT_TRUE(browser->webView()->isLoading());
  EXPECT_TRUE(NetworkActivity());
  server_.Release();
  ASSERT_TRUE(WaitForLoad(browser.get()));
  EXPECT_FALSE(NetworkActivity());
  EXPECT_EQ("<p>page</p>", browser->webView()->pageText());
  EXPECT_TRUE(browser->webView()->pageIsHTML());
  EXPECT_FALSE(browser->backItem()->enabled());
  EXPECT_FALSE(browser->forwardItem()->enabled());

  browser->webView()->clickLink(server_.base_url() + "/two");
  ASSERT_TRUE(WaitForLoad(browser.get()));
  EXPECT_TRUE(browser->backItem()->enabled());
  EXPECT_FALSE(browser->forwardItem()->enabled());

  browser->backItem()->tap();
  ASSERT_TRUE(WaitForLoad(browser.get()));
  EXPECT_FALSE(browser->backItem()->enabled());
  EXPECT_TRUE(browser->forwardItem()->enabled());
  EXPECT_EQ(server_.base_url() + "/one", browser->webView()->pageURL());

  // The shared pointer keeps the browser and its web view alive, so the second showing takes
  // viewDidAppear's reload branch.
  parent_.dismissModalViewControllerAnimated(false);
  parent_.presentModalViewController(browser, false);
  ASSERT_TRUE(WaitForLoad(browser.get()));
  // One request each for the start page, the link, the step back and the reload on showing again;
  // going back asks the server anew.
  EXPECT_EQ(
      (std::vector<std::string>{"GET /one HTTP/1.1", "GET /two HTTP/1.1",
                                "GET /one HTTP/1.1", "GET /one HTTP/1.1"}),
      RequestLines(server_));
  EXPECT_FALSE(NetworkActivity());
  parent_.dismissModalViewControllerAnimated(false);
}

// A page that fails shows its error and ends its activity; the page shown
// and the buttons stay as they were.
TEST_F(SimpleWebBrowserTest, FailedLoadShowsAnAlertAndEndsItsActivity) {
  server_.SetAnswer(500, "broken");
  auto browser = std::make_shared<SimpleWebBrowserController>();
  browser->navigate(server_.base_url() + "/one");
  parent_.presentModalViewController(browser, false);
  ASSERT_TRUE(WaitForLoad(browser.get()));
  uikit::AlertView* alert = uikit::Application::shared().topAlert();
  ASSERT_NE(nullptr, alert);
  // The text comes from the web view's error, which webViewDidFailLoad passes on as the alert's
  // message.
  EXPECT_EQ("status 500", alert->message());
  EXPECT_FALSE(NetworkActivity());
  EXPECT_FALSE(browser->backItem()->enabled());
  // The failed page was the first, so there is no earlier page whose address could still stand
  // here.
  EXPECT_EQ("", browser->webView()->pageURL());
  parent_.dismissModalViewControllerAnimated(false);
}

// More ends than starts keep the count at 0 with the indicator off.
TEST_F(SimpleWebBrowserTest, ActivityCountNeverGoesNegative) {
  SimpleWebBrowserController browser;
  // This step would leave -1 without the reset in removeActivity, and the next addActivity could
  // then not reach 1 and light the indicator.
  EXPECT_EQ(0, browser.removeActivity());
  EXPECT_FALSE(NetworkActivity());
  EXPECT_EQ(1, browser.addActivity());
  EXPECT_TRUE(NetworkActivity());
  EXPECT_EQ(0, browser.removeActivity());
  EXPECT_FALSE(NetworkActivity());
}

// A destroyed browser leaves the indicator off even with loads it never
// saw end.
TEST_F(SimpleWebBrowserTest, DestructionEndsTheActivity) {
  {
    SimpleWebBrowserController browser;
    // Two starts make the destructor's loop run twice; a single removal would leave the count at 1
    // and the indicator on.
    browser.addActivity();
    browser.addActivity();
  }
  EXPECT_FALSE(NetworkActivity());
}

class DismissAll : public SimpleWebBrowserControllerDelegate {
 public:
  explicit DismissAll(uikit::ViewController* root) : root_(root) {}
  bool simpleWebBrowserControllerDismissPressed(
      SimpleWebBrowserController*) override {
    ++asked;
    root_->dismissModalViewControllerAnimated(false);
    // False keeps closePage from dismissing anything itself after the root has dropped the whole
    // stack.
    return false;
  }
  int asked = 0;

 private:
  uikit::ViewController* root_;
};

// Close with a delegate that dismisses every modal screen leaves the
// dismissal to it; without one only the browser goes.
TEST_F(SimpleWebBrowserTest, CloseDismissesThroughTheDelegateOrItself) {
  server_.SetAnswer(200, "text");
  auto support = std::make_shared<uikit::ViewController>();
  auto browser = std::make_shared<SimpleWebBrowserController>();
  DismissAll delegate(&parent_);
  browser->setDelegate(&delegate);
  browser->navigate(server_.base_url() + "/form");
  // support sits between the root and the browser, so a null modal screen at the root shows that
  // the whole stack went.
  parent_.presentModalViewController(support, false);
  support->presentModalViewController(browser, false);
  browser->closePage();
  EXPECT_EQ(1, delegate.asked);
  EXPECT_EQ(nullptr, parent_.modalViewController());

  auto about = std::make_shared<uikit::ViewController>();
  auto own = std::make_shared<SimpleWebBrowserController>();
  own->navigate(server_.base_url() + "/faq");
  parent_.presentModalViewController(about, false);
  about->presentModalViewController(own, false);
  // With no delegate, closePage finds that about presents own and dismisses just that one.
  own->closePage();
  EXPECT_EQ(about.get(), parent_.modalViewController());
  EXPECT_EQ(nullptr, about->modalViewController());
  parent_.dismissModalViewControllerAnimated(false);
}

}  // namespace
}  // namespace phone
