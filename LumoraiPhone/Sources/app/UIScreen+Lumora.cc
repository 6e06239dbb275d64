/*
 * Adds or removes an observer's keyboard handlers at the default notification center, with one
 * shared walk over the name and handler pairs so that both directions use the same names.
 */
#include "LumoraiPhone/Sources/app/UIScreen+Lumora.h"

namespace phone {
namespace {

// Skips empty handlers. Removal must therefore be given the same handlers as registration: one
// that was emptied in between would be passed over and stay registered. `visit` runs at once,
// before `kAll` goes out of scope.
template <typename Visit>
void ForEachHandler(const KeyboardNotificationHandlers& handlers, Visit visit) {
  const std::pair<const char*, const KeyboardNotificationHandlers::Handler*>
      kAll[] = {
          {kKeyboardWillShowNotification, &handlers.willShow},
          {kKeyboardWillHideNotification, &handlers.willHide},
          {kKeyboardDidShowNotification, &handlers.didShow},
          {kKeyboardDidHideNotification, &handlers.didHide},
      };
  for (const auto& [name, handler] : kAll) {
    if (*handler)
      visit(name, *handler);
  }
}

}  // namespace

void addKeyboardNotificationObserver(
    const void* observer,
    const KeyboardNotificationHandlers& handlers) {
  ForEachHandler(handlers, [observer](const char* name, const auto& handler) {
    avcapture::NotificationCenter::Default()->AddObserver(observer, name,
                                                          nullptr, handler);
  });
}

void removeKeyboardNotificationObserver(
    const void* observer,
    const KeyboardNotificationHandlers& handlers) {
  ForEachHandler(handlers, [observer](const char* name, const auto&) {
    avcapture::NotificationCenter::Default()->RemoveObserver(observer, name,
                                                             nullptr);
  });
}

}  // namespace phone
