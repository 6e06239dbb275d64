// Alerts: a title, a message and buttons (the cancel button first, at index
// 0, when there is one). show() puts the alert on top of the application's
// alerts, which keep it alive until it is dismissed; a tap on a button
// dismisses it and tells the delegate the button's index, first
// alertViewWillDismiss, then alertViewDidDismiss. Nothing waits for the
// user. Main thread only.
#ifndef PLATFORM_UIKIT_ALERT_VIEW_H_
#define PLATFORM_UIKIT_ALERT_VIEW_H_

#include <memory>
#include <string>
#include <vector>

namespace uikit {

class AlertView;

class AlertViewDelegate {
 public:
  virtual void alertViewWillDismissWithButtonIndex(AlertView* /*alert*/,
                                                   int /*index*/) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView* /*alert*/,
                                                  int /*index*/) {}

 protected:
  virtual ~AlertViewDelegate() = default;
};

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // An empty cancel title makes no cancel button.
  static std::shared_ptr<AlertView> Create(
      std::string title,
      std::string message,
      AlertViewDelegate* delegate,
      const std::string& cancel_title,
      const std::vector<std::string>& other_titles);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
  bool visible() const { return visible_; }
  // The delegate goes before it does.
  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }

  void show();
  // Takes the alert off the screen and tells the delegate; nothing when it
  // is not shown or `index` names no button.
  void dismissWithClickedButtonIndex(int index, bool animated);

 private:
  AlertView() = default;

  std::string title_;
  std::string message_;
  std::vector<std::string> buttons_;
  bool hasCancel_ = false;
  bool visible_ = false;
  AlertViewDelegate* delegate_ = nullptr;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_ALERT_VIEW_H_
