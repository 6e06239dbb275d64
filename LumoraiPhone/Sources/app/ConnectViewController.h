// The screen the user connects from: a top bar with the About button and,
// below it, one of two child screens, the service list or the manual
// address form. The user flips between them; while a flip runs the whole
// screen refuses touches, and the children hear their did-appear and
// did-disappear when it ends. The first appearance shows the service list;
// the child shown survives pushes and pops of the navigation stack.
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_CONNECTVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_CONNECTVIEWCONTROLLER_H_

#include <memory>

#include "platform/cf/run_loop_timer.h"
#include "platform/cg/geometry.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class BonjourConnectViewController;
class ManualConnectViewController;

class ConnectViewController : public uikit::ViewController {
 public:
  static constexpr double kFlipDuration = 0.7;

  // The children and the About screen are not owned and must outlive this
  // screen; without an About screen the About button is hidden.
  ConnectViewController(BonjourConnectViewController* bonjourController,
                        ManualConnectViewController* manualController,
                        uikit::ViewController* aboutController);
  ~ConnectViewController() override;

  uikit::View* topbarView() const { return topbarView_; }
  uikit::Button* aboutButton() const { return aboutButton_; }
  // The child shown; null before the first appearance.
  uikit::ViewController* currentController() const {
    return currentController_;
  }

  bool isBonjourConnect() const;
  bool isManualConnect() const;
  void switchToBonjourConnect();
  void switchToManualConnect();
  void presentManualControllerAnimated(bool animated);
  void presentBonjourControllerAnimated(bool animated);
  // The view's bounds below the top bar.
  cg::Rect rectForChildView();
  void aboutPressed();

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  // Shows `coming` in place of `leaving`, at once or by a flip.
  void present(uikit::ViewController* leaving,
               uikit::ViewController* coming,
               bool animated);
  void flipFromView(uikit::View* fromView,
                    uikit::View* toView,
                    uikit::View* forView);
  void animationsWillStart();
  void animationDidStop();

  uikit::View* topbarView_ = nullptr;
  uikit::Button* aboutButton_ = nullptr;
  uikit::ViewController* const aboutController_;
  BonjourConnectViewController* const bonjourController_;
  ManualConnectViewController* const manualController_;
  uikit::ViewController* currentController_ = nullptr;
  std::unique_ptr<cf::RunLoopTimer> flip_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_CONNECTVIEWCONTROLLER_H_
