/*
 * Loads one page at a time over HTTP and moves through a history of the addresses that loaded.
 * Loads go through Start, which asks the delegate and creates the request; the request's callback
 * enters Finished, which changes the history and the page only on success. Until then the old page
 * stays, and a non-null loading_ is what marks a load in progress.
 */
#include "platform/uikit/web_view.h"

#include "platform/http/http.h"
#include "platform/uikit/application.h"

namespace uikit {
namespace {

bool IsWebAddress(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

WebView::WebView(const cg::Rect& frame) : View(frame) {}

WebView::~WebView() = default;

void WebView::loadRequest(const std::string& url) {
  Start(url, WebViewNavigationType::kOther, kNewEntry);
}

void WebView::reload() {
  // Repeating an unfinished load keeps its index, so a page that was to be a new entry still
  // becomes one.
  if (loading_)
    Start(loadingURL_, WebViewNavigationType::kReload, loadingIndex_);
  else if (!history_.empty())
    Start(history_[current_], WebViewNavigationType::kReload, current_);
}

void WebView::goBack() {
  if (canGoBack())
    Start(history_[current_ - 1], WebViewNavigationType::kBackForward,
          current_ - 1);
}

void WebView::goForward() {
  if (canGoForward())
    Start(history_[current_ + 1], WebViewNavigationType::kBackForward,
          current_ + 1);
}

void WebView::stopLoading() {
  loading_.reset();
  loadingURL_.clear();
  NoteChanged();
}

void WebView::clickLink(const std::string& url) {
  if (IsWebAddress(url))
    Start(url, WebViewNavigationType::kLinkClicked, kNewEntry);
  else
    Application::shared().openURL(url);
}

const std::string& WebView::request() const {
  return loading_ ? loadingURL_ : pageURL_;
}

bool WebView::pageIsHTML() const {
  // A prefix test, because the type may carry parameters, as in "text/html; charset=utf-8".
  return pageType_.starts_with("text/html");
}

void WebView::Start(const std::string& url,
                    WebViewNavigationType type,
                    size_t history_index) {
  // A refusal returns before any state changes, so a load already in progress carries on.
  if (delegate_ && !delegate_->webViewShouldStartLoad(this, url, type))
    return;
  loadingURL_ = url;
  loadingIndex_ = history_index;
  http::Request request;
  request.url = url;
  // Replacing the request abandons the one in progress.
  loading_ = std::make_unique<http::AsyncRequest>(
      std::move(request), [this, url, history_index](const http::Response& r) {
        Finished(url, history_index, r);
      });
  NoteChanged();
  if (delegate_)
    delegate_->webViewDidStartLoad(this);
}

void WebView::Finished(const std::string& url,
                       size_t history_index,
                       const http::Response& response) {
  loading_.reset();
  loadingURL_.clear();
  if (!response.ok) {
    NoteChanged();
    if (delegate_)
      delegate_->webViewDidFailLoad(this, response.error);
    return;
  }
  if (history_index == kNewEntry) {
    // A new page drops the entries ahead of the current one: with A, B, C and current_ 1, loading
    // D leaves A, B, D and current_ 2. An empty history needs its own case, since current_ is 0
    // then and current_ + 1 would make a blank entry.
    history_.resize(history_.empty() ? 0 : current_ + 1);
    history_.push_back(url);
    current_ = history_.size() - 1;
  } else {
    current_ = history_index;
  }
  pageURL_ = url;
  pageText_ = response.body;
  pageType_ = response.content_type;
  NoteChanged();
  if (delegate_)
    delegate_->webViewDidFinishLoad(this);
}

}  // namespace uikit
