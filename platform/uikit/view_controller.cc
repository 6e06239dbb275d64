/*
 * Loads screens on demand and moves them on and off display, modally or on a navigation stack. A
 * change of screen picks the leaving and coming controllers, updates the links between them, and
 * then hands both to Transition, which makes the appearance calls. The Notify calls keep the
 * appeared flag and run the overridable hooks; a navigation controller's hooks pass them on to its
 * top screen. Hooks may change the stack again, so links and flags are updated before they run.
 */
#include "platform/uikit/view_controller.h"

#include <algorithm>
#include <utility>

#include "platform/cf/run_loop.h"

namespace uikit {

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // The modal screen is shared and may outlive its presenter, so its pointer back is cleared.
  if (modal_)
    modal_->modalParent_ = nullptr;
}

View* ViewController::view() {
  if (!view_) {
    // view_ is still null during loadView(), so an override that calls view() would recurse
    // without end. viewDidLoad() may call it, since view_ is set by then.
    view_ = loadView();
    viewDidLoad();
  }
  return view_.get();
}

std::unique_ptr<View> ViewController::loadView() {
  return std::make_unique<View>(cg::Rect{0, 0, kScreenWidth, kScreenHeight});
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  NoteChanged();
}

void ViewController::presentModalViewController(
    std::shared_ptr<ViewController> controller,
    bool animated) {
  if (!controller || modal_)
    return;
  // Taken before modal_ is set, because visibleViewController() follows modal_ and would then name
  // the new screen.
  ViewController* leaving = visibleViewController();
  modal_ = std::move(controller);
  modal_->modalParent_ = this;
  Transition(leaving, modal_.get(), animated);
  NoteChanged();
}

// A screen that has presented another dismisses that one; otherwise the call goes to its
// presenter, and with neither it does nothing.
void ViewController::dismissModalViewControllerAnimated(bool animated) {
  if (!modal_) {
    if (modalParent_)
      modalParent_->dismissModalViewControllerAnimated(animated);
    return;
  }
  // Whatever the modal screen has presented goes with it.
  ViewController* leaving = modal_->visibleViewController();
  // Empties modal_ so that visibleViewController() below finds the screen underneath, while the
  // local reference keeps the modal one alive through its disappearance calls. Its modalParent_
  // stays set until those are done.
  std::shared_ptr<ViewController> modal = std::move(modal_);
  Transition(leaving, visibleViewController(), animated);
  modal->modalParent_ = nullptr;
  // The dismissed screen may be running the code that dismissed it.
  cf::RunLoop::Current()->Post([modal] {});
  NoteChanged();
}

ViewController* ViewController::visibleViewController() {
  return modal_ ? modal_->visibleViewController() : this;
}

void ViewController::NotifyWillAppear(bool animated) {
  viewWillAppear(animated);
}

void ViewController::NotifyDidAppear(bool animated) {
  // Set before the hook, so a push made from viewDidAppear finds the controller shown.
  appeared_ = true;
  viewDidAppear(animated);
}

void ViewController::NotifyWillDisappear(bool animated) {
  viewWillDisappear(animated);
}

void ViewController::NotifyDidDisappear(bool animated) {
  appeared_ = false;
  viewDidDisappear(animated);
}

// Either side may be null and is then skipped.
void Transition(ViewController* leaving,
                ViewController* coming,
                bool animated) {
  if (leaving == coming)
    return;
  if (leaving)
    leaving->NotifyWillDisappear(animated);
  if (coming) {
    // A screen's view is there before it appears.
    coming->view();
    coming->NotifyWillAppear(animated);
  }
  if (leaving)
    leaving->NotifyDidDisappear(animated);
  if (coming)
    coming->NotifyDidAppear(animated);
}

NavigationController::NavigationController(ViewController* root) {
  if (root) {
    root->navigationController_ = this;
    stack_.push_back(root);
  }
}

// The screens are borrowed, so they are detached and not destroyed.
NavigationController::~NavigationController() {
  for (ViewController* controller : stack_)
    controller->navigationController_ = nullptr;
}

ViewController* NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::setNavigationBarHidden(bool hidden) {
  barHidden_ = hidden;
  NoteChanged();
}

void NavigationController::pushViewController(ViewController* controller,
                                              bool animated) {
  // A screen can be on the stack once; pushing it again does nothing.
  if (!controller ||
      std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
    return;
  ViewController* leaving = topViewController();
  // Linked before the appearance calls, so the screen's hooks can already use
  // navigationController().
  controller->navigationController_ = this;
  stack_.push_back(controller);
  ShowNewTop(leaving, controller, animated);
}

void NavigationController::ShowNewTop(ViewController* leaving,
                                      ViewController* coming,
                                      bool animated) {
  // Screens under a modal one or in a hidden stack change without being
  // seen. A stack changed while it is being shown (by its top screen's
  // will-appear) shows the new top instead, which hears the did-appear.
  if (appeared() && !modalViewController()) {
    // Presenting over a non-empty stack tells its top screen, not this controller, that it
    // disappears. appeared() therefore stays true under a modal screen, which is why the modal is
    // checked too.
    Transition(leaving, coming, animated);
  } else if (appearing_ && !modalViewController()) {
    // The old top gets no disappearance calls here. The new one gets its did-appear from
    // viewDidAppear(), which looks up the top afresh.
    coming->view();
    coming->NotifyWillAppear(animated);
  }
  NoteChanged();
}

void NavigationController::popViewControllerAnimated(bool animated) {
  // The root screen is not popped. From A, B, C the second to last is B, and C goes.
  if (stack_.size() < 2)
    return;
  popToViewController(stack_[stack_.size() - 2], animated);
}

void NavigationController::popToViewController(ViewController* controller,
                                               bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end() || controller == topViewController())
    return;
  // Read before the erase. Going from A, B, C, D back to B detaches C and D, but only D, the one
  // on top, gets disappearance calls.
  ViewController* leaving = topViewController();
  for (auto popped = it + 1; popped != stack_.end(); ++popped)
    (*popped)->navigationController_ = nullptr;
  stack_.erase(it + 1, stack_.end());
  ShowNewTop(leaving, controller, animated);
}

// A modal screen over the whole stack comes first, then whatever the top screen shows, then this
// controller when the stack is empty.
ViewController* NavigationController::visibleViewController() {
  if (modalViewController())
    return modalViewController()->visibleViewController();
  ViewController* top = topViewController();
  return top ? top->visibleViewController() : this;
}

void NavigationController::viewWillAppear(bool animated) {
  // Set before the top screen is told, since that screen may push or pop from its own
  // viewWillAppear.
  appearing_ = true;
  if (ViewController* top = topViewController())
    top->NotifyWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
  // Cleared first: appeared() is already true here, so a push from the top screen's viewDidAppear
  // gets a full Transition.
  appearing_ = false;
  if (ViewController* top = topViewController())
    top->NotifyDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
  if (ViewController* top = topViewController())
    top->NotifyWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
  if (ViewController* top = topViewController())
    top->NotifyDidDisappear(animated);
}

}  // namespace uikit
