// The authorisation dialog: names the device that asks to connect and
// reports the user's choice to its delegate, which decides what follows.
// The application delegate makes one at launch and reuses it for every
// request. Main thread only.
#ifndef LUMORAMAC_SOURCES_AUTHREQUESTCONTROLLER_H_
#define LUMORAMAC_SOURCES_AUTHREQUESTCONTROLLER_H_

#include <memory>
#include <string>

namespace appkit {
class AuthRequestWindow;
class Toolkit;
}  // namespace appkit

class AuthRequestController;

// Both answers are optional: a delegate overrides only what it needs.
class AuthRequestControllerDelegate {
 public:
  virtual void authRequestDidAccept(AuthRequestController* /*controller*/,
                                    bool /*permanent*/) {}
  virtual void authRequestDidReject(AuthRequestController* /*controller*/,
                                    bool /*permanent*/) {}

 protected:
  ~AuthRequestControllerDelegate() = default;
};

class AuthRequestController {
 public:
  explicit AuthRequestController(appkit::Toolkit* toolkit);
  AuthRequestController(const AuthRequestController&) = delete;
  AuthRequestController& operator=(const AuthRequestController&) = delete;
  ~AuthRequestController();

  // Shows the window (when hidden) naming `device_name`, centred; a second
  // call while it is open replaces the name.
  void showWithDeviceName(const std::string& device_name);

  // The three buttons: each sends one answer, then closes the window.
  void allowPressed();
  void allowAlwaysPressed();
  void denyPressed();

  // Closes the window without an answer.
  void close();

  // Not owned; null sends nothing.
  void setDelegate(AuthRequestControllerDelegate* delegate) {
    delegate_ = delegate;
  }
  AuthRequestControllerDelegate* delegate() const { return delegate_; }

  appkit::AuthRequestWindow* window() const { return window_.get(); }

 private:
  const std::unique_ptr<appkit::AuthRequestWindow> window_;
  AuthRequestControllerDelegate* delegate_ = nullptr;
};

#endif  // LUMORAMAC_SOURCES_AUTHREQUESTCONTROLLER_H_
