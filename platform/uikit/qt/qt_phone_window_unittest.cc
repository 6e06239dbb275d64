/*
 * Drives a Qt window over a small screen and checks both directions between widgets and model.
 * Clicks and typing on the widgets reach the model at once, while changes in the model show up
 * after Sync(). The test never starts the event loop, so it calls Sync() itself after each model
 * change it wants to see.
 */
#include "platform/uikit/qt/qt_phone_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace uikit {
namespace {

class Screen : public ViewController {
 public:
  std::vector<std::string> events;
  Label* label = nullptr;
  TextField* field = nullptr;

 protected:
  void viewDidLoad() override {
    label =
        view()->addSubview(std::make_unique<Label>(cg::Rect{10, 10, 300, 20}));
    label->setText("Before");
    auto* button =
        view()->addSubview(std::make_unique<Button>(cg::Rect{10, 40, 100, 30}));
    button->setTitle("Go", kControlStateNormal);
    button->setAction([this](Button*) {
      events.push_back("go");
      label->setText("After");
    });
    field = view()->addSubview(
        std::make_unique<TextField>(cg::Rect{10, 80, 200, 30}));
  }
};

class Delegate : public AlertViewDelegate {
 public:
  void alertViewDidDismissWithButtonIndex(AlertView*, int index) override {
    indexes.push_back(index);
  }
  std::vector<int> indexes;
};

template <class T>
T* FindByText(QWidget* window, const QString& text) {
  // The search goes through nested children too. isVisible() is false for children of a window
  // that is not shown, so the window must be shown before this can find anything.
  for (T* widget : window->findChildren<T*>()) {
    if (widget->text() == text && widget->isVisible())
      return widget;
  }
  return nullptr;
}

// Clicks and typing in the window reach the model, and the model's changes
// reach the window; an alert's buttons dismiss it with their index.
TEST(QtPhoneWindowTest, WidgetsFollowTheModel) {
  int argc = 1;
  char name[] = "uikit_qt_unittests";
  char* argv[] = {name, nullptr};
  // Must exist before any QWidget, and being declared before the window it is also destroyed after
  // it. QApplication keeps references to argc and argv, so those are locals that outlive it.
  QApplication application(argc, argv);
  Screen screen;
  Application::shared().setRootViewController(&screen);
  QtPhoneWindow window;
  window.widget()->show();
  window.Sync();

  QPushButton* go = FindByText<QPushButton>(window.widget(), "Go");
  ASSERT_NE(nullptr, go);
  go->click();
  EXPECT_EQ(std::vector<std::string>{"go"}, screen.events);
  window.Sync();
  EXPECT_NE(nullptr, FindByText<QLabel>(window.widget(), "After"));

  QLineEdit* edit = window.widget()->findChild<QLineEdit*>();
  ASSERT_NE(nullptr, edit);
  edit->setFocus();
  edit->insert("5000");
  EXPECT_EQ("5000", screen.field->text());
  screen.field->resignFirstResponder();

  Delegate delegate;
  // "No" has index 0 and the further titles follow, so "Yes" is index 1, the value expected below.
  AlertView::Create("Title", "Message", &delegate, "No", {"Yes"})->show();
  window.Sync();
  QPushButton* yes = FindByText<QPushButton>(window.widget(), "Yes");
  ASSERT_NE(nullptr, yes);
  yes->click();
  EXPECT_EQ(std::vector<int>{1}, delegate.indexes);
  window.Sync();
  EXPECT_EQ(nullptr, FindByText<QPushButton>(window.widget(), "Yes"));
  // The shared application outlives this test, so it must not keep pointing at the local screen.
  Application::shared().setRootViewController(nullptr);
}

}  // namespace
}  // namespace uikit
