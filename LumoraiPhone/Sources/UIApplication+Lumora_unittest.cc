/*
 * Registers two of the four handlers with the shared notification center, posts every activity
 * notification and checks which handlers ran, then removes the observer and posts again.
 */
#include "LumoraiPhone/Sources/UIApplication+Lumora.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/uikit/application.h"

namespace phone {
namespace {

// Only the handlers an observer has are registered, for the application as
// sender; this device multitasks, so the background pair is there too.
TEST(ApplicationNotificationsTest, RegistersTheHandlersItHas) {
  std::vector<std::string> calls;
  ApplicationNotificationHandlers handlers;
  handlers.didBecomeActive = [&](const avcapture::Notification&) {
    calls.push_back("active");
  };
  handlers.didEnterBackground = [&](const avcapture::Notification&) {
    calls.push_back("background");
  };
  int observer = 0;
  // The address of a local int is enough as an observer, since it serves only as an identity.
  addNotificationsObserver(&observer, handlers);
  auto* center = avcapture::NotificationCenter::Default();
  const void* application = &uikit::Application::shared();
  for (const char* name :
       {uikit::kApplicationDidBecomeActiveNotification,
        uikit::kApplicationWillResignActiveNotification,
        uikit::kApplicationDidEnterBackgroundNotification,
        uikit::kApplicationWillEnterForegroundNotification}) {
    center->Post({name, application, {}});
    // The same name from another sender must not reach the handlers. Of the eight posts, two are
    // expected to produce a call.
    center->Post({name, &observer, {}});
  }
  EXPECT_EQ((std::vector<std::string>{"active", "background"}), calls);

  removeNotificationsObserver(&observer, handlers);
  center->Post(
      {uikit::kApplicationDidBecomeActiveNotification, application, {}});
  // The count stays at the two earlier calls, so the removed handler did not run.
  EXPECT_EQ(2u, calls.size());
}

}  // namespace
}  // namespace phone
