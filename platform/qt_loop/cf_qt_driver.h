// Drives a cf run loop from Qt's event loop, so that the program's sockets,
// timers and cross-thread calls are served while Qt owns the thread: a
// socket notifier on the loop's epoll descriptor runs a pass when it has
// work, and one single-shot timer runs a pass at its next timer's deadline.
// A modal window (a nested Qt loop) keeps them served; inside one the
// passes run in cf::kModalMode, so default-only registrations wait as they
// do on the platform.
//
// Lives on the loop's own thread, which is the thread of Qt's application
// object; the driver must outlive neither.
#ifndef PLATFORM_QT_LOOP_CF_QT_DRIVER_H_
#define PLATFORM_QT_LOOP_CF_QT_DRIVER_H_

#include <memory>

#include "platform/cf/mode.h"

class QSocketNotifier;
class QTimer;

namespace cf {
class RunLoop;
}

namespace qt_loop {

class CfQtDriver {
 public:
  explicit CfQtDriver(cf::RunLoop* loop);
  CfQtDriver(const CfQtDriver&) = delete;
  CfQtDriver& operator=(const CfQtDriver&) = delete;
  ~CfQtDriver();

  // The innermost driver of this thread, or null.
  static CfQtDriver* Current();

  // Brackets a modal run of Qt (a dialog's exec()); nests.
  void EnterModal();
  void LeaveModal();

  const cf::Mode& mode() const;

 private:
  void RunPass();
  // Arms the timer for the next deadline in the current mode.
  void Reschedule();

  cf::RunLoop* const loop_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> timer_;
  int modal_depth_ = 0;
  bool in_pass_ = false;
  CfQtDriver* const outer_;
};

// Enters modal mode for as long as it lives; nothing without a driver.
class ScopedModal {
 public:
  ScopedModal();
  ScopedModal(const ScopedModal&) = delete;
  ScopedModal& operator=(const ScopedModal&) = delete;
  ~ScopedModal();

 private:
  CfQtDriver* const driver_;
};

}  // namespace qt_loop

#endif  // PLATFORM_QT_LOOP_CF_QT_DRIVER_H_
