// Registration of an object for the application's activity notifications:
// became active and will resign active always, entered the background and
// will enter the foreground only on a device that multitasks. An observer
// registers only the handlers it has (the non-empty ones); removing takes
// away the same registrations. The application is the sender. Main thread.
#ifndef LUMORAIPHONE_SOURCES_UIAPPLICATION_LUMORA_H_
#define LUMORAIPHONE_SOURCES_UIAPPLICATION_LUMORA_H_

#include <functional>

#include "platform/avcapture/notification_center.h"

namespace phone {

struct ApplicationNotificationHandlers {
  using Handler = std::function<void(const avcapture::Notification&)>;
  Handler didBecomeActive;
  Handler willResignActive;
  Handler didEnterBackground;
  Handler willEnterForeground;
};

void addNotificationsObserver(const void* observer,
                              const ApplicationNotificationHandlers& handlers);
void removeNotificationsObserver(
    const void* observer,
    const ApplicationNotificationHandlers& handlers);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_UIAPPLICATION_LUMORA_H_
