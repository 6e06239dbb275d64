// Registration of an object for the keyboard's show and hide notifications
// (will show, will hide, did show, did hide), from any sender, for the
// handlers it has. Nothing posts them here: the program has no on-screen
// keyboard. Main thread.
#ifndef LUMORAIPHONE_SOURCES_APP_UISCREEN_LUMORA_H_
#define LUMORAIPHONE_SOURCES_APP_UISCREEN_LUMORA_H_

#include <functional>

#include "platform/avcapture/notification_center.h"

namespace phone {

inline constexpr char kKeyboardWillShowNotification[] =
    "UIKeyboardWillShowNotification";
inline constexpr char kKeyboardWillHideNotification[] =
    "UIKeyboardWillHideNotification";
inline constexpr char kKeyboardDidShowNotification[] =
    "UIKeyboardDidShowNotification";
inline constexpr char kKeyboardDidHideNotification[] =
    "UIKeyboardDidHideNotification";

struct KeyboardNotificationHandlers {
  using Handler = std::function<void(const avcapture::Notification&)>;
  Handler willShow;
  Handler willHide;
  Handler didShow;
  Handler didHide;
};

void addKeyboardNotificationObserver(
    const void* observer,
    const KeyboardNotificationHandlers& handlers);
void removeKeyboardNotificationObserver(
    const void* observer,
    const KeyboardNotificationHandlers& handlers);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_UISCREEN_LUMORA_H_
