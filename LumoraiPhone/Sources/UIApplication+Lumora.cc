/*
 * Adds and removes an observer's application notifications in the shared notification center. Both
 * directions walk the list built by Registrations, so they agree on names and sender as long as
 * the caller passes handlers with the same members filled.
 */
#include "LumoraiPhone/Sources/UIApplication+Lumora.h"

#include <utility>
#include <vector>

#include "LumoraiPhone/Sources/UIDevice+Helpers.h"
#include "platform/uikit/application.h"

namespace phone {
namespace {

// The notifications an observer takes, in registration order.
std::vector<
    std::pair<const char*, const ApplicationNotificationHandlers::Handler*>>
Registrations(const ApplicationNotificationHandlers& handlers) {
  // The entries point into the caller's struct, so the list must not outlive `handlers`; both
  // callers use it up within their loop.
  std::vector<
      std::pair<const char*, const ApplicationNotificationHandlers::Handler*>>
      wanted = {
          {uikit::kApplicationDidBecomeActiveNotification,
           &handlers.didBecomeActive},
          {uikit::kApplicationWillResignActiveNotification,
           &handlers.willResignActive},
      };
  if (UIDevice::currentDevice().isMultitasking()) {
    wanted.emplace_back(uikit::kApplicationDidEnterBackgroundNotification,
                        &handlers.didEnterBackground);
    wanted.emplace_back(uikit::kApplicationWillEnterForegroundNotification,
                        &handlers.willEnterForeground);
  }
  // Runs after the multitasking pair is added, so empty handlers are dropped from all four
  // candidates.
  std::erase_if(wanted, [](const auto& entry) { return !*entry.second; });
  return wanted;
}

}  // namespace

void addNotificationsObserver(const void* observer,
                              const ApplicationNotificationHandlers& handlers) {
  for (const auto& [name, handler] : Registrations(handlers)) {
    avcapture::NotificationCenter::Default()->AddObserver(
        observer, name, &uikit::Application::shared(), *handler);
  }
}

void removeNotificationsObserver(
    const void* observer,
    const ApplicationNotificationHandlers& handlers) {
  for (const auto& [name, handler] : Registrations(handlers)) {
    // The handler itself is not passed: here it only decides, by being non-empty, whether its name
    // is removed.
    avcapture::NotificationCenter::Default()->RemoveObserver(
        observer, name, &uikit::Application::shared());
  }
}

}  // namespace phone
