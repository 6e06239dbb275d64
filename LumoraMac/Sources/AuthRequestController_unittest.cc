/*
 * Drives the dialog through a headless window whose buttons the tests press in code. A recording
 * delegate turns each answer into a word, so a test can compare the whole list of calls, and the
 * window's own counters show how often it was fronted and centred. The tests cover the answers, a
 * delegate that ignores them or is null, the label text and closing without a choice.
 */
#include "LumoraMac/Sources/AuthRequestController.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/appkit/headless/headless_toolkit.h"

namespace {

using Choice = appkit::HeadlessAuthRequestWindow::Choice;

// Writes each answer down as text, with the permanent flag spelled out, so that one string
// comparison checks both the method called and its argument.
class RecordingDelegate : public AuthRequestControllerDelegate {
 public:
  explicit RecordingDelegate(AuthRequestController* controller)
      : controller_(controller) {}
  void authRequestDidAccept(AuthRequestController* controller,
                            bool permanent) override {
    Record(controller, permanent ? "accept permanent" : "accept");
  }
  void authRequestDidReject(AuthRequestController* controller,
                            bool permanent) override {
    Record(controller, permanent ? "reject permanent" : "reject");
  }
  std::vector<std::string> calls;

 private:
  void Record(AuthRequestController* controller, const std::string& call) {
    // The controller must name itself as the sender.
    EXPECT_EQ(controller, controller_);
    // The answer comes before the window closes.
    EXPECT_TRUE(controller->window()->IsVisible());
    calls.push_back(call);
  }
  AuthRequestController* controller_;
};

// Overrides neither answer.
class SilentDelegate : public AuthRequestControllerDelegate {};

class AuthRequestControllerTest : public ::testing::Test {
 protected:
  // Declared before controller_, whose constructor asks the toolkit for the window; members are
  // built in this order and destroyed in reverse.
  appkit::HeadlessToolkit toolkit_;
  AuthRequestController controller_{&toolkit_};
  // Fetched after controller_ is built, since building it creates the window.
  appkit::HeadlessAuthRequestWindow* window_ = toolkit_.auth_window();
};

TEST_F(AuthRequestControllerTest, EachButtonSendsOneAnswerAndCloses) {
  const struct {
    Choice choice;
    const char* expected;
  } cases[] = {
      {Choice::kAllow, "accept"},
      {Choice::kAllowAlways, "accept permanent"},
      {Choice::kDeny, "reject"},
  };
  for (const auto& c : cases) {
    // A new delegate for each choice, so its list holds the answers of this press alone.
    RecordingDelegate delegate(&controller_);
    controller_.setDelegate(&delegate);
    controller_.showWithDeviceName("Pat's phone");
    ASSERT_TRUE(window_->IsVisible());
    window_->Press(c.choice);
    // Comparing the whole list also catches a second answer from the same press.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{c.expected});
    EXPECT_FALSE(window_->IsVisible()) << c.expected;
  }
}

TEST_F(AuthRequestControllerTest, WindowClosesWithoutAnAnsweringDelegate) {
  SilentDelegate silent;
  // The casts give both entries one pointer type, which the braced list needs for its type to be
  // deduced.
  for (AuthRequestControllerDelegate* delegate :
       {static_cast<AuthRequestControllerDelegate*>(&silent),
        static_cast<AuthRequestControllerDelegate*>(nullptr)}) {
    controller_.setDelegate(delegate);
    for (Choice choice :
         {Choice::kAllow, Choice::kAllowAlways, Choice::kDeny}) {
      // Shown again each time, because the previous press hid the window.
      controller_.showWithDeviceName("phone");
      window_->Press(choice);
      EXPECT_FALSE(window_->IsVisible());
    }
  }
}

TEST_F(AuthRequestControllerTest, LabelNamesTheDeviceLiterally) {
  controller_.showWithDeviceName("First");
  EXPECT_EQ(window_->label(), "Device name: First");
  // The window was hidden, so this first call brings it to the front.
  EXPECT_EQ(window_->fronted(), 1);
  // A second request while open replaces the name and centres again.
  controller_.showWithDeviceName("%@%n%s");
  // The name is put in as plain text: its own %@ is not filled again.
  EXPECT_EQ(window_->label(), "Device name: %@%n%s");
  // Still 1, as an open window is not fronted a second time.
  EXPECT_EQ(window_->fronted(), 1);
  EXPECT_EQ(window_->centred(), 2);
}

TEST_F(AuthRequestControllerTest, CloseSendsNoAnswer) {
  RecordingDelegate delegate(&controller_);
  controller_.setDelegate(&delegate);
  controller_.showWithDeviceName("phone");
  controller_.close();
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_TRUE(delegate.calls.empty());
}

}  // namespace
