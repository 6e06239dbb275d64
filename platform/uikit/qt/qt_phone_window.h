// The Qt 6 Widgets front end of the phone's screens: a phone-sized window
// that shows the screen the user sees, one widget per visible view at the
// view's frame, the top alert over it, and the live camera picture of a
// preview view. Clicks, typing and returns call the model's own touch
// operations, so the window decides nothing. It redraws after the passes
// that changed something; the camera picture is refreshed on a timer.
// Main thread only, with a QApplication.
#ifndef PLATFORM_UIKIT_QT_QT_PHONE_WINDOW_H_
#define PLATFORM_UIKIT_QT_QT_PHONE_WINDOW_H_

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>

namespace uikit {

class AlertView;
class View;

class QtPhoneWindow {
 public:
  QtPhoneWindow();
  ~QtPhoneWindow();
  QtPhoneWindow(const QtPhoneWindow&) = delete;
  QtPhoneWindow& operator=(const QtPhoneWindow&) = delete;

  QWidget* widget() { return &window_; }
  // Brings the window in line with the model now.
  void Sync();

 private:
  struct Shown {
    View* view;
    QWidget* widget;
  };

  void SyncView(View* view, float x, float y, std::map<uint64_t, Shown>* seen);
  QWidget* MakeWidget(View* view);
  void Update(View* view, QWidget* widget);
  void SyncAlert();
  void RefreshPreviews();
  // The model view behind a widget's signal, if it is still shown.
  View* Find(uint64_t serial) const;

  QWidget window_;
  QWidget* status_bar_;
  QWidget* screen_;
  QWidget* alert_ = nullptr;
  const AlertView* shown_alert_ = nullptr;
  std::map<uint64_t, Shown> widgets_;
  QTimer sync_timer_;
  QTimer preview_timer_;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_QT_QT_PHONE_WINDOW_H_
