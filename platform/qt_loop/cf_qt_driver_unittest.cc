/*
 * Checks that a cf loop makes progress while the test runs only Qt's loop. Tests register cf
 * timers, enter Qt through RunQtUntilQuit or exec, and compare the order in which callbacks filled
 * a vector. A callback or a Qt timer quits the loop, and the guard timer turns a hang into a
 * failure.
 */
#include "platform/qt_loop/cf_qt_driver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"

namespace qt_loop {
namespace {

// QCoreApplication keeps references to these, so they must outlive app_.
int g_argc = 1;
char g_name[] = "qt_loop_unittests";
char* g_argv[] = {g_name, nullptr};

class CfQtDriverTest : public ::testing::Test {
 protected:
  // Runs Qt's loop until `quit` is called or 10 s pass.
  bool RunQtUntilQuit() {
    QTimer guard;
    bool timed_out = false;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timed_out = true;
      qt_loop_.quit();
    });
    guard.start(10000);
    qt_loop_.exec();
    return !timed_out;
  }

  // The order of these members matters: the driver's Qt objects need the application first, and
  // are destroyed before it.
  QCoreApplication app_{g_argc, g_argv};
  cf::RunLoop* loop_ = cf::RunLoop::Current();
  CfQtDriver driver_{loop_};
  QEventLoop qt_loop_;
};

TEST_F(CfQtDriverTest, TimersAndCrossThreadPostsRunUnderQt) {
  std::vector<int> order;
  cf::RunLoopTimer timer(loop_, loop_->Now() + cf::Seconds(0.02),
                         cf::Duration{}, [&] {
                           order.push_back(1);
                           std::thread([this, &order] {
                             loop_->Post([this, &order] {
                               order.push_back(2);
                               qt_loop_.quit();
                             });
                           }).detach();
                         });
  timer.Add({cf::kCommonModes});
  // Apart from the guard, only the posted call quits, so true means that it ran.
  ASSERT_TRUE(RunQtUntilQuit());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(CfQtDriverTest, ModalRunServesCommonModesOnly) {
  std::vector<std::string> fired;
  // Due 20 ms before the common timer, so if modal mode served it, "default" would come first.
  cf::RunLoopTimer default_only(loop_, loop_->Now(), cf::Duration{},
                                [&] { fired.push_back("default"); });
  cf::RunLoopTimer common(loop_, loop_->Now() + cf::Seconds(0.02),
                          cf::Duration{}, [&] {
                            fired.push_back("common");
                            qt_loop_.quit();
                          });
  {
    ScopedModal modal;
    // Added from outside any pass, as a Qt callback would.
    default_only.Add({cf::kDefaultMode});
    common.Add({cf::kCommonModes});
    ASSERT_TRUE(RunQtUntilQuit());
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"common"}));

  // Back out of the modal run the waiting timer fires.
  QTimer::singleShot(50, &qt_loop_, &QEventLoop::quit);
  // Leaving the scope restored the default mode and re-armed the timer for the overdue entry,
  // which has 50 ms to fire before the quit.
  qt_loop_.exec();
  EXPECT_EQ(fired, (std::vector<std::string>{"common", "default"}));
}

}  // namespace
}  // namespace qt_loop
