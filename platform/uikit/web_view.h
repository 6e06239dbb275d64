// A web page view: it loads an address over HTTP (platform/http), keeps
// the pages it showed as a back and forward history, and tells its
// delegate when a load starts, finishes or fails. The page is kept as its
// text and content type; the front end shows it (HTML as simple rich
// text, never running scripts). A link to anything but a web page goes to
// the system's opener. Main thread only.
#ifndef PLATFORM_UIKIT_WEB_VIEW_H_
#define PLATFORM_UIKIT_WEB_VIEW_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view.h"

namespace http {
class AsyncRequest;
struct Response;
}  // namespace http

namespace uikit {

class WebView;

enum class WebViewNavigationType {
  kLinkClicked,
  kBackForward,
  kReload,
  kOther,
};

class WebViewDelegate {
 public:
  // False refuses the load.
  virtual bool webViewShouldStartLoad(WebView* /*web_view*/,
                                      const std::string& /*url*/,
                                      WebViewNavigationType /*type*/) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView* /*web_view*/) {}
  virtual void webViewDidFinishLoad(WebView* /*web_view*/) {}
  // `error` is a readable description.
  virtual void webViewDidFailLoad(WebView* /*web_view*/,
                                  const std::string& /*error*/) {}

 protected:
  virtual ~WebViewDelegate() = default;
};

class WebView : public View {
 public:
  explicit WebView(const cg::Rect& frame = {});
  ~WebView() override;
  Kind kind() const override { return Kind::kWebView; }

  // Not owned; null tells no one.
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }

  // Starts loading `url`, abandoning a load in progress.
  void loadRequest(const std::string& url);
  void reload();
  void goBack();
  void goForward();
  // Abandons the load in progress; the delegate hears nothing more of it.
  void stopLoading();
  // A touch on a link of the page, resolved to a whole address.
  void clickLink(const std::string& url);

  bool canGoBack() const { return !history_.empty() && current_ > 0; }
  bool canGoForward() const { return current_ + 1 < history_.size(); }
  bool isLoading() const { return loading_ != nullptr; }
  // The address being loaded, else the page's; empty before any load.
  const std::string& request() const;
  // The page shown: its address, bytes and content type.
  const std::string& pageURL() const { return pageURL_; }
  const std::string& pageText() const { return pageText_; }
  bool pageIsHTML() const;

 private:
  // The page is to follow the current one in the history.
  static constexpr size_t kNewEntry = static_cast<size_t>(-1);

  // `history_index` is the entry the page becomes once loaded, or
  // kNewEntry.
  void Start(const std::string& url,
             WebViewNavigationType type,
             size_t history_index);
  void Finished(const std::string& url,
                size_t history_index,
                const http::Response& response);

  WebViewDelegate* delegate_ = nullptr;
  std::vector<std::string> history_;
  // The history entry shown, while there is one.
  size_t current_ = 0;
  std::unique_ptr<http::AsyncRequest> loading_;
  std::string loadingURL_;
  size_t loadingIndex_ = kNewEntry;
  std::string pageURL_;
  std::string pageText_;
  std::string pageType_;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_WEB_VIEW_H_
