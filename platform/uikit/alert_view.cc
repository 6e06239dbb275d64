/*
 * Carries an alert from creation through showing to dismissal. The application's alert list holds
 * the alert while it is shown, and dismissal brackets its removal from that list with two delegate
 * calls.
 */
#include "platform/uikit/alert_view.h"

#include <utility>

#include "platform/uikit/application.h"

namespace uikit {

std::shared_ptr<AlertView> AlertView::Create(
    std::string title,
    std::string message,
    AlertViewDelegate* delegate,
    const std::string& cancel_title,
    const std::vector<std::string>& other_titles) {
  // The constructor is private, so make_shared cannot be used. show() needs the alert to be owned
  // by a shared_ptr already.
  std::shared_ptr<AlertView> alert(new AlertView);
  alert->title_ = std::move(title);
  alert->message_ = std::move(message);
  alert->delegate_ = delegate;
  alert->hasCancel_ = !cancel_title.empty();
  if (alert->hasCancel_)
    alert->buttons_.push_back(cancel_title);
  alert->buttons_.insert(alert->buttons_.end(), other_titles.begin(),
                         other_titles.end());
  return alert;
}

void AlertView::show() {
  if (visible_)
    return;
  visible_ = true;
  Application::shared().ShowAlert(shared_from_this());
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
  (void)animated;
  if (!visible_ || index < 0 || index >= static_cast<int>(buttons_.size()))
    return;
  // The delegate may drop its own reference to the alert.
  std::shared_ptr<AlertView> self = shared_from_this();
  if (delegate_)
    delegate_->alertViewWillDismissWithButtonIndex(this, index);
  // Cleared before the second delegate call, so the delegate can show() the alert again from
  // there.
  visible_ = false;
  Application::shared().RemoveAlert(this);
  // Tested again because the first call may have changed the delegate.
  if (delegate_)
    delegate_->alertViewDidDismissWithButtonIndex(this, index);
}

}  // namespace uikit
