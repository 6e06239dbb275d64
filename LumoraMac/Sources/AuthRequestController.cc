/*
 * Turns button presses into delegate calls. The constructor ties the window's three buttons to the
 * press methods, each of which answers first and hides the window afterwards, so a delegate still
 * finds it open.
 */
#include "LumoraMac/Sources/AuthRequestController.h"

#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/toolkit.h"
#include "platform/localized/localized.h"

AuthRequestController::AuthRequestController(appkit::Toolkit* toolkit)
    : window_(toolkit->CreateAuthRequestWindow()) {
  window_->SetButtons({[this] { allowPressed(); },
                       [this] { allowAlwaysPressed(); },
                       [this] { denyPressed(); }});
}

// Defined here because the header only forward-declares AuthRequestWindow, and unique_ptr needs
// the complete type to delete it.
AuthRequestController::~AuthRequestController() = default;

void AuthRequestController::showWithDeviceName(const std::string& device_name) {
  if (!window_->IsVisible())
    window_->MakeKeyAndOrderFront();
  window_->SetLabel(
      localized::Fill(localized::Text("Device name: %@"), device_name));
  window_->Center();
}

void AuthRequestController::allowPressed() {
  if (delegate_)
    delegate_->authRequestDidAccept(this, false);
  close();
}

void AuthRequestController::allowAlwaysPressed() {
  if (delegate_)
    delegate_->authRequestDidAccept(this, true);
  close();
}

void AuthRequestController::denyPressed() {
  if (delegate_)
    delegate_->authRequestDidReject(this, false);
  close();
}

void AuthRequestController::close() {
  // Only hides the window; the next request shows it again.
  window_->OrderOut();
}
