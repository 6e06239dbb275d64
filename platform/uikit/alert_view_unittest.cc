/*
 * Tests alerts from show() to dismissal, with taps sent as text commands to a scripted front end.
 * Two stacked alerts show that a tap goes to the top one, and a recording delegate captures the
 * order, index and visibility of its callbacks.
 */
#include "platform/uikit/alert_view.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/uikit/application.h"
#include "platform/uikit/scripted_front_end.h"

namespace uikit {
namespace {

class Delegate : public AlertViewDelegate {
 public:
  void alertViewWillDismissWithButtonIndex(AlertView* alert,
                                           int index) override {
    events.push_back({alert, index, alert->visible()});
  }
  void alertViewDidDismissWithButtonIndex(AlertView* alert,
                                          int index) override {
    events.push_back({alert, index, alert->visible()});
    // May drop the last reference while the alert is still inside its dismiss method.
    held.reset();
  }
  struct Event {
    AlertView* alert;
    int index;
    bool visible;
  };
  std::vector<Event> events;
  std::shared_ptr<AlertView> held;
};

// A tap on a button reaches the delegate with the button's index, before
// and after the alert leaves the screen; the delegate may drop the alert.
TEST(AlertViewTest, TapReachesDelegateWithIndex) {
  Delegate delegate;
  delegate.held =
      AlertView::Create("", "Report?", &delegate, "No", {"Yes", "Later"});
  // Kept for comparisons, since held is emptied during dismissal.
  AlertView* alert = delegate.held.get();
  EXPECT_EQ(0, alert->cancelButtonIndex());
  alert->show();
  // The returned pointer dies with this statement, so only the application's list keeps this alert
  // alive.
  AlertView::Create("Title", "Second", nullptr, "OK", {})->show();
  ASSERT_EQ(2u, Application::shared().alerts().size());

  ScriptedFrontEnd screen;
  EXPECT_NE(std::string::npos, screen.Describe().find("\"Second\""));
  // The top alert has just button 0. Index 1 exists on the alert beneath, which must not receive
  // the tap.
  EXPECT_EQ(ScriptedFrontEnd::Result::kRefused, screen.Execute("alert 1"));
  EXPECT_EQ(ScriptedFrontEnd::Result::kDone, screen.Execute("alert 0"));
  EXPECT_EQ(alert, Application::shared().topAlert());
  EXPECT_TRUE(delegate.events.empty());

  EXPECT_EQ(ScriptedFrontEnd::Result::kDone, screen.Execute("alert 1"));
  ASSERT_EQ(2u, delegate.events.size());
  // Index 1 is "Yes", because the cancel button "No" takes index 0.
  EXPECT_EQ(1, delegate.events[0].index);
  EXPECT_TRUE(delegate.events[0].visible);
  EXPECT_EQ(1, delegate.events[1].index);
  EXPECT_FALSE(delegate.events[1].visible);
  EXPECT_EQ(nullptr, delegate.held);
  EXPECT_EQ(nullptr, Application::shared().topAlert());
}

}  // namespace
}  // namespace uikit
