/*
 * Drives LumoraAlerts against a headless toolkit that records what would have been shown. Two
 * small receiver classes, one with window() and one without, select the two compile-time branches
 * of sheetAlert().
 */
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"

#include <memory>

#include "gtest/gtest.h"
#include "platform/appkit/headless/headless_toolkit.h"

namespace {

class WithWindow {
 public:
  explicit WithWindow(appkit::Window* window) : window_(window) {}
  appkit::Window* window() { return window_; }

 private:
  appkit::Window* window_;
};

class WithoutWindow {};

// Member order matters: shown_ refers into toolkit_, and alerts_ keeps a pointer to shown_, so
// they must be built in this sequence.
class LumoraAlertsTest : public ::testing::Test {
 protected:
  appkit::HeadlessToolkit toolkit_;
  appkit::HeadlessAlerts& shown_ = toolkit_.headless_alerts();
  LumoraAlerts alerts_{&shown_};
};

TEST_F(LumoraAlertsTest, ModalFormsHaveTheDefaultButton) {
  alerts_.alert("Version is up-to-date");
  alerts_.alert("Update check failed", "later");
  ASSERT_EQ(shown_.shown().size(), 2u);
  for (const auto& shown : shown_.shown()) {
    EXPECT_TRUE(shown.modal);
    EXPECT_TRUE(shown.buttons.empty());
  }
  EXPECT_EQ(shown_.shown()[0].message, "Version is up-to-date");
  EXPECT_EQ(shown_.shown()[0].informative, "");
  EXPECT_EQ(shown_.shown()[1].informative, "later");
}

TEST_F(LumoraAlertsTest, SheetGoesOnTheReceiversWindow) {
  std::unique_ptr<appkit::MainWindowView> window = toolkit_.CreateMainWindow();
  WithWindow receiver(window.get());
  alerts_.sheetAlert(&receiver, "Bad service port", "Bad service port info");
  ASSERT_EQ(shown_.shown().size(), 1u);
  EXPECT_FALSE(shown_.shown()[0].modal);
  EXPECT_EQ(shown_.shown()[0].parent, window.get());
  EXPECT_EQ(shown_.shown()[0].informative, "Bad service port info");
}

// The missing window() is found at compile time from the static type, so this call still compiles
// and ends in the log.
TEST_F(LumoraAlertsTest, ReceiverWithoutWindowShowsNothing) {
  WithoutWindow receiver;
  testing::internal::CaptureStderr();
  alerts_.sheetAlert(&receiver, "lost");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown_.shown().empty());
  // Expects the demangled name, namespace included, not the raw type_info name.
  EXPECT_NE(log.find("Couldn't found -[(anonymous namespace)::WithoutWindow "
                     "window] method"),
            std::string::npos)
      << log;
}

}  // namespace
