/*
 * Registers two of the four keyboard handlers, posts all four notifications and checks that just
 * those two arrive, in posting order, and that none arrives after removal.
 */
#include "LumoraiPhone/Sources/app/UIScreen+Lumora.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phone {
namespace {

// The handlers an observer has hear their notification from any sender;
// removal takes them all away.
TEST(KeyboardNotificationsTest, RegistersTheHandlersItHas) {
  std::vector<std::string> calls;
  KeyboardNotificationHandlers handlers;
  handlers.willShow = [&](const avcapture::Notification& n) {
    calls.push_back(n.name);
  };
  handlers.didHide = [&](const avcapture::Notification& n) {
    calls.push_back(n.name);
  };
  // Only the addresses of these two matter, as identities. The sender differs from the observer to
  // show that registration does not filter by sender.
  int observer = 0;
  int sender = 0;
  addKeyboardNotificationObserver(&observer, handlers);
  auto* center = avcapture::NotificationCenter::Default();
  for (const char* name :
       {kKeyboardWillShowNotification, kKeyboardWillHideNotification,
        kKeyboardDidShowNotification, kKeyboardDidHideNotification})
    center->Post({name, &sender, {}});
  EXPECT_EQ((std::vector<std::string>{kKeyboardWillShowNotification,
                                      kKeyboardDidHideNotification}),
            calls);
  removeKeyboardNotificationObserver(&observer, handlers);
  center->Post({kKeyboardWillShowNotification, &sender, {}});
  // Still the two calls from before, so the removed handler did not run.
  EXPECT_EQ(2u, calls.size());
}

}  // namespace
}  // namespace phone
