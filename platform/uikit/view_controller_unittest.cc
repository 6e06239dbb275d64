/*
 * Drives navigation and modal changes through the shared application and compares the callbacks
 * that result with an exact expected list. The screens in a test append their name and the
 * callback to one vector owned by that test, so the order across screens is simply the order of
 * its lines. Both tests install a local navigation stack as the root and set the root back to null
 * at the end, while the local screens still exist.
 */
#include "platform/uikit/view_controller.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cf/run_loop.h"
#include "platform/uikit/application.h"

namespace uikit {
namespace {

// The log is borrowed and must outlive the recorder, which is why the tests declare the vector
// first.
class Recorder : public ViewController {
 public:
  Recorder(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}

 protected:
  void viewDidLoad() override { log_->push_back(name_ + " load"); }
  void viewWillAppear(bool) override {
    log_->push_back(name_ + " will-appear");
  }
  void viewDidAppear(bool) override { log_->push_back(name_ + " did-appear"); }
  void viewWillDisappear(bool) override {
    log_->push_back(name_ + " will-disappear");
  }
  void viewDidDisappear(bool) override {
    log_->push_back(name_ + " did-disappear");
  }

 private:
  const std::string name_;
  std::vector<std::string>* const log_;
};

// Every change of screen calls the four appearance operations in one order,
// whether it pushes, pops, presents or dismisses.
TEST(ViewControllerTest, AppearanceOrder) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log), c("c", &log);
  // Held by shared_ptr, unlike the screens on the stack, so that the test can later drop its own
  // reference and see when the last one goes.
  auto modal = std::make_shared<Recorder>("m", &log);
  NavigationController navigation(&a);
  Application::shared().setRootViewController(&navigation);
  Application::shared().makeKeyAndVisible();
  a.view();
  const std::vector<std::string> kTransition = {
      "%1 will-disappear", "%2 will-appear", "%1 did-disappear",
      "%2 did-appear"};
  // Fills in the two-character placeholders: expect("a", "b") gives "a will-disappear", "b
  // will-appear", "a did-disappear", "b did-appear". The loop copies each line, so kTransition
  // stays a reusable pattern.
  auto expect = [&](const char* leaving, const char* coming) {
    std::vector<std::string> expected;
    for (std::string line : kTransition) {
      line.replace(0, 2, line[1] == '1' ? leaving : coming);
      expected.push_back(line);
    }
    return expected;
  };

  // The steps depend on each other and must keep this order. The stack grows from a to a, b; c
  // then goes on top of b while m covers both, so dismissing m uncovers c and not b. An empty
  // expected list means that the step must make no appearance call.
  const struct {
    const char* step;
    std::function<void()> action;
    std::vector<std::string> expected;
    ViewController* visible;
  } kSteps[] = {
      {"push", [&] { navigation.pushViewController(&b, true); },
       expect("a", "b"), &b},
      {"present", [&] { navigation.presentModalViewController(modal, true); },
       expect("b", "m"), modal.get()},
      {"push under the modal screen",
       [&] { navigation.pushViewController(&c, true); },
       {},
       modal.get()},
      {"dismiss from the modal screen",
       [&] { modal->dismissModalViewControllerAnimated(true); },
       expect("m", "c"), &c},
      {"pop to the root", [&] { navigation.popToViewController(&a, true); },
       expect("c", "a"), &a},
      {"pop with one screen",
       [&] { navigation.popViewControllerAnimated(true); },
       {},
       &a},
  };
  log.clear();
  for (const auto& step : kSteps) {
    step.action();
    // Views load on first use, before they appear.
    std::erase_if(
        log, [](const std::string& line) { return line.ends_with(" load"); });
    EXPECT_EQ(step.expected, log) << step.step;
    EXPECT_EQ(step.visible, Application::shared().visibleViewController())
        << step.step;
    log.clear();
  }
  EXPECT_EQ(nullptr, navigation.modalViewController());
  // The dismissed screen goes on a later pass.
  std::weak_ptr<Recorder> gone = modal;
  // The step lambdas capture modal by reference and so hold no count of their own; that the object
  // outlives this reset shows that another owner remains.
  modal.reset();
  EXPECT_FALSE(gone.expired());
  cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, 0, false);
  EXPECT_TRUE(gone.expired());
  Application::shared().setRootViewController(nullptr);
}

// A root screen that pushes another as it is about to appear (camera
// detection with nothing to probe): the pushed one hears both calls.
TEST(ViewControllerTest, PushWhileTheStackAppears) {
  class Pushing : public Recorder {
   public:
    Pushing(std::vector<std::string>* log, ViewController* next)
        : Recorder("root", log), next_(next) {}

   protected:
    void viewWillAppear(bool animated) override {
      // The base call comes first so that root's line is logged before those the push causes.
      Recorder::viewWillAppear(animated);
      navigationController()->pushViewController(next_, false);
    }

   private:
    ViewController* const next_;
  };
  std::vector<std::string> log;
  Recorder next("next", &log);
  Pushing root(&log, &next);
  NavigationController navigation(&root);
  Application::shared().setRootViewController(&navigation);
  Application::shared().makeKeyAndVisible();
  // The list is exact: root hears will-appear but no did-appear and no disappear call, because
  // next takes its place while root's appearance is still under way.
  EXPECT_EQ((std::vector<std::string>{"root will-appear", "next load",
                                      "next will-appear", "next did-appear"}),
            log);
  Application::shared().setRootViewController(nullptr);
}

}  // namespace
}  // namespace uikit
