/*
 * Keeps the process-wide state of the running program: its delegate, root screen, stack of alerts
 * and display flags. Launch has to come first, since Terminate does nothing without a delegate;
 * both tell the delegate before they post the matching notification. The setters store their value
 * and call NoteChanged, so that a front end can redraw. Web and mail addresses go through opener_,
 * which is the built-in opener until another is set.
 */
#include "platform/uikit/application.h"

#include <algorithm>
#include <utility>

#include "platform/avcapture/notification_center.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace uikit {

Application& Application::shared() {
  // Allocated once and never deleted, so it stays usable while other statics are destroyed at
  // exit.
  static auto* application = new Application;
  return *application;
}

// Members are built in declaration order, so systemOpener_ already holds its object when opener_
// takes the pointer.
Application::Application()
    : systemOpener_(std::make_unique<SpawningUrlOpener>()),
      opener_(systemOpener_.get()) {}

void Application::Launch(ApplicationDelegate* delegate) {
  delegate_ = delegate;
  terminated_ = false;
  delegate_->applicationDidFinishLaunching(this);
  delegate_->applicationDidBecomeActive(this);
  avcapture::NotificationCenter::Default()->Post(
      {kApplicationDidBecomeActiveNotification, this, {}});
}

void Application::Terminate() {
  if (!delegate_ || terminated_)
    return;
  // Set before the delegate is called, so that a Terminate from inside these callbacks returns at
  // once.
  terminated_ = true;
  delegate_->applicationWillResignActive(this);
  avcapture::NotificationCenter::Default()->Post(
      {kApplicationWillResignActiveNotification, this, {}});
  delegate_->applicationWillTerminate(this);
}

void Application::setRootViewController(ViewController* controller) {
  root_ = controller;
  NoteChanged();
}

void Application::makeKeyAndVisible() {
  // A root that has already appeared gets no second transition.
  if (root_ && !root_->appeared())
    Transition(nullptr, root_, false);
  NoteChanged();
}

ViewController* Application::visibleViewController() const {
  return root_ ? root_->visibleViewController() : nullptr;
}

AlertView* Application::topAlert() const {
  return alerts_.empty() ? nullptr : alerts_.back().get();
}

void Application::ShowAlert(std::shared_ptr<AlertView> alert) {
  alerts_.push_back(std::move(alert));
  NoteChanged();
}

void Application::RemoveAlert(AlertView* alert) {
  std::erase_if(alerts_, [alert](const std::shared_ptr<AlertView>& shown) {
    return shown.get() == alert;
  });
  NoteChanged();
}

void Application::setIdleTimerDisabled(bool disabled) {
  idleTimerDisabled_ = disabled;
  NoteChanged();
}

void Application::setStatusBarHidden(bool hidden) {
  statusBarHidden_ = hidden;
  NoteChanged();
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
  networkActivity_ = visible;
  NoteChanged();
}

bool Application::canOpenURL(const std::string& url) const {
  return opener_->CanOpen(url);
}

bool Application::openURL(const std::string& url) {
  return opener_->CanOpen(url) && opener_->Open(url);
}

void Application::setUrlOpener(UrlOpener* opener) {
  opener_ = opener ? opener : systemOpener_.get();
}

}  // namespace uikit
