// The authorisation window: one label naming the device and three buttons.
// It has no close button: closing it any other way would leave the phone
// waiting for an answer.
#ifndef PLATFORM_APPKIT_AUTH_REQUEST_WINDOW_H_
#define PLATFORM_APPKIT_AUTH_REQUEST_WINDOW_H_

#include <functional>
#include <string>

#include "platform/appkit/window.h"

namespace appkit {

class AuthRequestWindow : public Window {
 public:
  struct Buttons {
    std::function<void()> allow;
    std::function<void()> allow_always;
    std::function<void()> deny;
  };

  // Shown as it stands.
  virtual void SetLabel(const std::string& text) = 0;
  virtual void SetButtons(Buttons buttons) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_AUTH_REQUEST_WINDOW_H_
