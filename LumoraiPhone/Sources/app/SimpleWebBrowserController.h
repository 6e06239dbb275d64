// A small in-app browser screen: the page over a toolbar of back, refresh,
// forward and close buttons. It opens its start address when first shown
// and reloads when shown again, keeps the system's network activity
// indicator on while pages load, and on close lets its delegate dismiss
// it or dismisses itself. The About screen and the application delegate
// (for the support form) present it modally. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_SIMPLEWEBBROWSERCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_SIMPLEWEBBROWSERCONTROLLER_H_

#include <memory>
#include <string>

#include "platform/uikit/view_controller.h"
#include "platform/uikit/web_view.h"

namespace phone {

class SimpleWebBrowserController;

class SimpleWebBrowserControllerDelegate {
 public:
  // False: the delegate has dismissed the browser itself.
  virtual bool simpleWebBrowserControllerDismissPressed(
      SimpleWebBrowserController* /*browser*/) {
    return true;
  }

 protected:
  virtual ~SimpleWebBrowserControllerDelegate() = default;
};

class SimpleWebBrowserController : public uikit::ViewController,
                                   public uikit::WebViewDelegate {
 public:
  SimpleWebBrowserController();
  ~SimpleWebBrowserController() override;

  // The page to open when the browser is shown.
  void navigate(const std::string& url) { startURL_ = url; }

  void goBack();
  void goForward();
  void refreshPage();
  void closePage();

  // Loads in progress; returns the new count.
  int addActivity();
  int removeActivity();

  SimpleWebBrowserControllerDelegate* delegate() const { return delegate_; }
  // Not owned.
  void setDelegate(SimpleWebBrowserControllerDelegate* delegate) {
    delegate_ = delegate;
  }
  uikit::WebView* webView() const { return webView_; }
  uikit::Toolbar* toolbar() const { return toolbar_; }
  uikit::Button* backItem() const { return backItem_; }
  uikit::Button* forwardItem() const { return forwardItem_; }
  const std::string& startURL() const { return startURL_; }

  // uikit::WebViewDelegate.
  bool webViewShouldStartLoad(uikit::WebView* web_view,
                              const std::string& url,
                              uikit::WebViewNavigationType type) override;
  void webViewDidStartLoad(uikit::WebView* web_view) override;
  void webViewDidFinishLoad(uikit::WebView* web_view) override;
  void webViewDidFailLoad(uikit::WebView* web_view,
                          const std::string& error) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void internalNavigate(const std::string& url);
  void updateUI();

  uikit::WebView* webView_ = nullptr;
  uikit::Toolbar* toolbar_ = nullptr;
  uikit::Button* backItem_ = nullptr;
  uikit::Button* forwardItem_ = nullptr;
  std::string startURL_;
  int activityCount_ = 0;
  SimpleWebBrowserControllerDelegate* delegate_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_SIMPLEWEBBROWSERCONTROLLER_H_
