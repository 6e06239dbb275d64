/*
 * Swaps two borrowed child views under a top bar and relays appearance calls to whichever child is
 * current. Both children get an action that leads back here, and each switch goes through
 * present(), which sends the will-calls, exchanges the views and then updates currentController_.
 * An unanimated switch sends the did-calls before it returns, while an animated one leaves them to
 * a timer that ends in animationDidStop(). The screen's own first appearance must come before any
 * other appearance call, since it sets currentController_.
 */
#include "LumoraiPhone/Sources/app/ConnectViewController.h"

#include "LumoraiPhone/Sources/app/BonjourConnectViewController.h"
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"
#include "platform/cf/run_loop.h"
#include "platform/localized/localized.h"

namespace phone {
namespace {

// Used only to build the bar; the child area is computed from the bar's actual frame.
constexpr float kTopbarHeight = 44;

}  // namespace

ConnectViewController::ConnectViewController(
    BonjourConnectViewController* bonjourController,
    ManualConnectViewController* manualController,
    uikit::ViewController* aboutController)
    : aboutController_(aboutController),
      bonjourController_(bonjourController),
      manualController_(manualController) {
  setTitle("Connect");
}

ConnectViewController::~ConnectViewController() = default;

std::unique_ptr<uikit::View> ConnectViewController::loadView() {
  auto view = ViewController::loadView();
  topbarView_ = view->addSubview(std::make_unique<uikit::Toolbar>(
      cg::Rect{0, 0, kScreenWidth, kTopbarHeight}));
  auto* title = topbarView_->addSubview(
      std::make_unique<uikit::Label>(cg::Rect{12, 8, 300, 28}));
  title->setText("Lumora");
  // The 80 wide button starts 92 from the right edge, which leaves a margin of 12, the same as the
  // title has on the left.
  aboutButton_ = topbarView_->addSubview(
      std::make_unique<uikit::Button>(cg::Rect{kScreenWidth - 92, 6, 80, 32}));
  return view;
}

void ConnectViewController::viewDidLoad() {
  bonjourController_->setSwitchToManualAction(
      [this] { switchToManualConnect(); });
  manualController_->setSwitchToBonjourAction(
      [this] { switchToBonjourConnect(); });
  aboutButton_->setTitle(localized::Text("About"), uikit::kControlStateNormal);
  aboutButton_->setAction([this](uikit::Button*) { aboutPressed(); });
  aboutButton_->setHidden(!aboutController_);
}

void ConnectViewController::viewWillAppear(bool animated) {
  // Only the first appearance installs a child. Later ones find currentController_ set and just
  // pass the call on, so a return from the About screen keeps the child that was showing.
  if (!currentController_) {
    uikit::View* child = bonjourController_->view();
    child->setFrame(rectForChildView());
    view()->addBorrowedSubview(child);
    currentController_ = bonjourController_;
  }
  currentController_->NotifyWillAppear(animated);
}

void ConnectViewController::viewDidAppear(bool animated) {
  // Relies on viewWillAppear() having set currentController_; there is no null check here or in
  // the two disappear methods.
  currentController_->NotifyDidAppear(animated);
}

void ConnectViewController::viewWillDisappear(bool animated) {
  currentController_->NotifyWillDisappear(animated);
}

void ConnectViewController::viewDidDisappear(bool animated) {
  currentController_->NotifyDidDisappear(animated);
}

bool ConnectViewController::isBonjourConnect() const {
  return currentController_ == bonjourController_;
}

bool ConnectViewController::isManualConnect() const {
  return currentController_ == manualController_;
}

void ConnectViewController::switchToBonjourConnect() {
  presentBonjourControllerAnimated(true);
}

void ConnectViewController::switchToManualConnect() {
  presentManualControllerAnimated(true);
}

void ConnectViewController::presentManualControllerAnimated(bool animated) {
  present(bonjourController_, manualController_, animated);
}

void ConnectViewController::presentBonjourControllerAnimated(bool animated) {
  present(manualController_, bonjourController_, animated);
}

void ConnectViewController::present(uikit::ViewController* leaving,
                                    uikit::ViewController* coming,
                                    bool animated) {
  // Asking for the view first means it exists before the coming child is told that it will appear.
  uikit::View* coming_view = coming->view();
  leaving->NotifyWillDisappear(true);
  coming->NotifyWillAppear(true);
  if (animated) {
    flipFromView(leaving->view(), coming_view, view());
  } else {
    leaving->view()->removeFromSuperview();
    coming_view->setFrame(rectForChildView());
    view()->addBorrowedSubview(coming_view);
    leaving->NotifyDidDisappear(true);
    coming->NotifyDidAppear(true);
  }
  // Set at once even when a flip is still running, so isManualConnect() and isBonjourConnect()
  // already name the coming child during those 0.7 s.
  currentController_ = coming;
}

void ConnectViewController::flipFromView(uikit::View* fromView,
                                         uikit::View* toView,
                                         uikit::View*) {
  toView->setFrame(rectForChildView());
  // Touches go off before the views change, so a tap cannot start a second flip that would replace
  // the pending timer and lose its did-calls.
  animationsWillStart();
  fromView->removeFromSuperview();
  view()->addBorrowedSubview(toView);
  cf::RunLoop* loop = cf::RunLoop::Current();
  // The zero interval makes the timer fire once, 0.7 s from now. The views have already been
  // exchanged by then; only the did-calls and the return of touches wait for it.
  flip_ = std::make_unique<cf::RunLoopTimer>(
      loop, loop->Now() + cf::Seconds(kFlipDuration), cf::Duration{},
      [this] { animationDidStop(); });
  flip_->Add({cf::kCommonModes});
}

// The origin is replaced because a child's frame is relative to this view: a view 460 high with a
// bar of 44 gives y 44 and height 416.
cg::Rect ConnectViewController::rectForChildView() {
  cg::Rect rect = view()->frame();
  rect.x = 0;
  rect.y = topbarView_->frame().height;
  rect.height -= topbarView_->frame().height;
  return rect;
}

void ConnectViewController::aboutPressed() {
  if (aboutController_ && navigationController())
    navigationController()->pushViewController(aboutController_, true);
}

void ConnectViewController::animationsWillStart() {
  view()->setUserInteractionEnabled(false);
}

void ConnectViewController::animationDidStop() {
  flip_.reset();
  view()->setUserInteractionEnabled(true);
  uikit::ViewController* shown = bonjourController_;
  uikit::ViewController* gone = manualController_;
  // The view hierarchy tells which way the flip went. After a flip to the manual form the list's
  // view has no superview, so the two are swapped and the list gets the did-disappear.
  if (!bonjourController_->view()->superview())
    std::swap(shown, gone);
  gone->NotifyDidDisappear(true);
  shown->NotifyDidAppear(true);
}

}  // namespace phone
