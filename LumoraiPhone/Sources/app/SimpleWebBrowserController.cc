/*
 * Runs a web view whose delegate is this controller. loadView builds the view tree and keeps raw
 * pointers into it, and viewDidAppear starts or reloads the page; the web view's callbacks then
 * refresh the back and forward buttons and move activityCount_, whose steps between 0 and 1 switch
 * the network indicator. The callbacks and button actions need the pointers loadView sets, while
 * addActivity and removeActivity work without a view.
 */
#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"

#include <utility>

#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"
#include "platform/uikit/application.h"

namespace phone {
namespace {

constexpr float kToolbarHeight = 44;
constexpr float kItemWidth = 44;
constexpr float kItemHeight = 32;
constexpr float kItemGap = 8;

void SetNetworkActivity(bool visible) {
  uikit::Application::shared().setNetworkActivityIndicatorVisible(visible);
}

}  // namespace

SimpleWebBrowserController::SimpleWebBrowserController() = default;

SimpleWebBrowserController::~SimpleWebBrowserController() {
  // The indicator is the system's: it must not stay on for a browser that
  // is gone.
  while (activityCount_ > 0)
    removeActivity();
  // webView_ is still null if loadView never ran.
  if (webView_)
    webView_->setDelegate(nullptr);
}

std::unique_ptr<uikit::View> SimpleWebBrowserController::loadView() {
  auto root = std::make_unique<uikit::View>(
      cg::Rect{0, 0, kScreenWidth, kScreenHeight});
  webView_ = root->addSubview(std::make_unique<uikit::WebView>(
      cg::Rect{0, 0, kScreenWidth, kScreenHeight - kToolbarHeight}));
  webView_->setDelegate(this);
  toolbar_ = root->addSubview(std::make_unique<uikit::Toolbar>(cg::Rect{
      0, kScreenHeight - kToolbarHeight, kScreenWidth, kToolbarHeight}));

  struct Item {
    const char* image;
    // The glyph the text front ends show for the image.
    const char* title;
    void (SimpleWebBrowserController::*action)();
    // Null for a button whose enabled state updateUI leaves alone.
    uikit::Button** outlet;
  };
  const Item items[] = {
      {"SimpleWebBrowserBack.png", "\u25c0",
       &SimpleWebBrowserController::goBack, &backItem_},
      {"SimpleWebBrowserRefresh.png", "\u21bb",
       &SimpleWebBrowserController::refreshPage, nullptr},
      {"SimpleWebBrowserForward.png", "\u25b6",
       &SimpleWebBrowserController::goForward, &forwardItem_},
      {"SimpleWebBrowserClose.png", "\u2715",
       &SimpleWebBrowserController::closePage, nullptr},
  };
  // The buttons sit at top 6, (44 - 32) / 2, and the first three start at 8, 60 and 112, each 44 +
  // 8 further on.
  const float top = (kToolbarHeight - kItemHeight) / 2;
  float left = kItemGap;
  for (const Item& item : items) {
    // A flexible space keeps close at the far end.
    if (item.action == &SimpleWebBrowserController::closePage)
      left = kScreenWidth - kItemGap - kItemWidth;
    auto* button = toolbar_->addSubview(std::make_unique<uikit::Button>(
        cg::Rect{left, top, kItemWidth, kItemHeight}));
    button->setImage(item.image, uikit::kControlStateNormal);
    button->setTitle(item.title, uikit::kControlStateNormal);
    // The member pointer is copied into the action because items is gone by the time a button is
    // tapped.
    button->setAction(
        [this, action = item.action](uikit::Button*) { (this->*action)(); });
    if (item.outlet)
      *item.outlet = button;
    left += kItemWidth + kItemGap;
  }
  return root;
}

void SimpleWebBrowserController::viewWillAppear(bool /*animated*/) {
  // viewWillDisappear clears the delegate, so a browser shown again needs it back before
  // viewDidAppear reloads.
  webView_->setDelegate(this);
}

void SimpleWebBrowserController::viewDidAppear(bool /*animated*/) {
  // An empty request means that nothing has been loaded yet. Once there is one, the current page
  // is reloaded, and a new address from navigate has no effect here.
  if (!webView_->request().empty())
    webView_->reload();
  else
    internalNavigate(startURL_);
}

void SimpleWebBrowserController::viewWillDisappear(bool /*animated*/) {
  webView_->setDelegate(nullptr);
  webView_->stopLoading();
}

void SimpleWebBrowserController::internalNavigate(const std::string& url) {
  webView_->loadRequest(url);
}

void SimpleWebBrowserController::goBack() {
  webView_->goBack();
}

void SimpleWebBrowserController::goForward() {
  webView_->goForward();
}

void SimpleWebBrowserController::refreshPage() {
  webView_->reload();
}

void SimpleWebBrowserController::closePage() {
  webView_->stopLoading();
  // After a false answer the browser may already be dismissed, so nothing more is done with it.
  if (delegate_ && !delegate_->simpleWebBrowserControllerDismissPressed(this))
    return;
  // The parent is asked only if this browser is its modal screen; failing that, the navigation
  // controller, if there is one, is asked instead.
  if (ViewController* parent = parentViewController();
      parent && parent->modalViewController() == this) {
    parent->dismissModalViewControllerAnimated(true);
  } else if (navigationController()) {
    navigationController()->dismissModalViewControllerAnimated(true);
  } else {
    CHECK(false) << "SimpleWebBrowserController don't known how dismiss "
                    "themselves";
  }
}

bool SimpleWebBrowserController::webViewShouldStartLoad(
    uikit::WebView* /*web_view*/,
    const std::string& /*url*/,
    uikit::WebViewNavigationType /*type*/) {
  updateUI();
  return true;
}

void SimpleWebBrowserController::webViewDidStartLoad(
    uikit::WebView* /*web_view*/) {
  updateUI();
  addActivity();
}

void SimpleWebBrowserController::webViewDidFinishLoad(
    uikit::WebView* /*web_view*/) {
  updateUI();
  removeActivity();
}

void SimpleWebBrowserController::webViewDidFailLoad(
    uikit::WebView* /*web_view*/,
    const std::string& error) {
  PHONE_LOG(kLogError, "Failed loading: %s", error.c_str());
  alert(error);
  updateUI();
  // A failed load has ended too.
  removeActivity();
}

void SimpleWebBrowserController::updateUI() {
  backItem_->setEnabled(webView_->canGoBack());
  forwardItem_->setEnabled(webView_->canGoForward());
}

int SimpleWebBrowserController::addActivity() {
  // With two overlapping loads the count goes 1, 2, 1, 0, and the indicator changes just at the
  // first and last step.
  if (++activityCount_ == 1)
    SetNetworkActivity(true);
  return activityCount_;
}

int SimpleWebBrowserController::removeActivity() {
  // From 0 the count falls to -1, which misses the switch-off, is logged and is set back to 0.
  if (--activityCount_ == 0)
    SetNetworkActivity(false);
  if (activityCount_ < 0) {
    PHONE_LOG(kLogError, "Negative activity count");
    activityCount_ = 0;
  }
  return activityCount_;
}

}  // namespace phone
