// Screens: a view controller loads its view on first use and is told when
// it appears and disappears; a navigation controller keeps a stack of them
// and a screen may present another one modally over itself.
//
// One order for every change of screen, push, pop, present and dismiss
// alike: the leaving screen's viewWillDisappear, the coming one's
// viewWillAppear, the leaving one's viewDidDisappear, the coming one's
// viewDidAppear, all before the call returns (there is no animation); the
// coming screen's view is loaded first. A navigation controller passes its
// own appearance on to its top screen.
//
// Screens kept for the program's life are borrowed (pushed by pointer);
// modal screens made per use are shared and released on a later pass after
// their dismissal, so a screen may dismiss itself from its own action. Main
// thread only.
#ifndef PLATFORM_UIKIT_VIEW_CONTROLLER_H_
#define PLATFORM_UIKIT_VIEW_CONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view.h"

namespace uikit {

class NavigationController;

class ViewController {
 public:
  // The phone screen in landscape, the only orientation the screens allow,
  // in points below the status bar.
  static constexpr float kScreenWidth = 480;
  static constexpr float kScreenHeight = 300;

  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view on first use: loadView, then viewDidLoad.
  View* view();
  bool isViewLoaded() const { return view_ != nullptr; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);

  NavigationController* navigationController() const {
    return navigationController_;
  }
  // The screen presented over this one, and the one this was presented
  // from.
  ViewController* modalViewController() const { return modal_.get(); }
  ViewController* parentViewController() const { return modalParent_; }

  void presentModalViewController(std::shared_ptr<ViewController> controller,
                                  bool animated);
  // On the presenter, or on the presented screen (which asks its parent).
  void dismissModalViewControllerAnimated(bool animated);

  // The screen the user sees from here: the top of a navigation stack, the
  // innermost modal screen.
  virtual ViewController* visibleViewController();

  // Calls the appearance operations and keeps whether the screen is shown.
  void NotifyWillAppear(bool animated);
  void NotifyDidAppear(bool animated);
  void NotifyWillDisappear(bool animated);
  void NotifyDidDisappear(bool animated);
  bool appeared() const { return appeared_; }

 protected:
  // Makes a plain full-screen view; a screen overrides it to build its own.
  virtual std::unique_ptr<View> loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}

 private:
  friend class NavigationController;

  std::unique_ptr<View> view_;
  std::string title_;
  NavigationController* navigationController_ = nullptr;
  std::shared_ptr<ViewController> modal_;
  ViewController* modalParent_ = nullptr;
  bool appeared_ = false;
};

// The four appearance calls in their one order.
void Transition(ViewController* leaving, ViewController* coming, bool animated);

class NavigationController : public ViewController {
 public:
  explicit NavigationController(ViewController* root);
  ~NavigationController() override;

  const std::vector<ViewController*>& viewControllers() const { return stack_; }
  ViewController* topViewController() const;
  bool navigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden);

  void pushViewController(ViewController* controller, bool animated);
  void popViewControllerAnimated(bool animated);
  // Pops every screen above `controller`; nothing when it is not on the
  // stack.
  void popToViewController(ViewController* controller, bool animated);

  ViewController* visibleViewController() override;

 protected:
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  // Shows `coming`, the new top, in place of `leaving`.
  void ShowNewTop(ViewController* leaving,
                  ViewController* coming,
                  bool animated);

  std::vector<ViewController*> stack_;
  bool barHidden_ = false;
  // Between the stack's will-appear and did-appear.
  bool appearing_ = false;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_VIEW_CONTROLLER_H_
