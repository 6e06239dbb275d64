/*
 * Runs passes of a cf loop from Qt events. The notifier and the timer both lead to RunPass, which
 * runs the loop with a zero timeout and then re-arms the timer through Reschedule. A modal change
 * re-arms it too, because the next deadline depends on the mode. Drivers of one thread are chained
 * through t_current and outer_, so they must be destroyed in reverse order of creation.
 */
#include "platform/qt_loop/cf_qt_driver.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "platform/cf/run_loop.h"

namespace qt_loop {

namespace {

thread_local CfQtDriver* t_current = nullptr;

}  // namespace

CfQtDriver::CfQtDriver(cf::RunLoop* loop)
    : loop_(loop),
      notifier_(std::make_unique<QSocketNotifier>(loop->descriptor(),
                                                  QSocketNotifier::Read)),
      timer_(std::make_unique<QTimer>()),
      outer_(t_current) {
  t_current = this;
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [this] { RunPass(); });
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { RunPass(); });
  // A timer added outside a pass of the loop (from a Qt callback) does not
  // wake it; arming before Qt sleeps covers that.
  if (QAbstractEventDispatcher* dispatcher =
          QAbstractEventDispatcher::instance()) {
    // The dispatcher can outlive the driver; with the timer as context object, Qt drops this
    // connection when the timer is destroyed.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                     timer_.get(), [this] { Reschedule(); });
  }
  Reschedule();
}

CfQtDriver::~CfQtDriver() {
  t_current = outer_;
}

CfQtDriver* CfQtDriver::Current() {
  return t_current;
}

void CfQtDriver::EnterModal() {
  ++modal_depth_;
  Reschedule();
}

void CfQtDriver::LeaveModal() {
  --modal_depth_;
  Reschedule();
}

const cf::Mode& CfQtDriver::mode() const {
  static const cf::Mode kDefault = cf::kDefaultMode;
  static const cf::Mode kModal = cf::kModalMode;
  return modal_depth_ > 0 ? kModal : kDefault;
}

void CfQtDriver::RunPass() {
  loop_->RunInMode(mode(), 0, false);
  Reschedule();
}

void CfQtDriver::Reschedule() {
  std::optional<cf::Duration> deadline = loop_->NextDeadline(mode());
  if (!deadline) {
    timer_->stop();
    return;
  }
  // A deadline already past would give a negative delay; zero makes the timer fire on Qt's next
  // turn.
  const cf::Duration delay = std::max(*deadline - loop_->Now(), cf::Duration{});
  // Round up, so the pass does not come before the timer is due.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
  // QTimer takes an int, so a far deadline is cut to 2^30 ms, about 12.4 days; the early pass then
  // arms the timer again.
  timer_->start(static_cast<int>(std::min<int64_t>(ms.count(), 1 << 30)));
}

ScopedModal::ScopedModal() : driver_(CfQtDriver::Current()) {
  if (driver_)
    driver_->EnterModal();
}

ScopedModal::~ScopedModal() {
  if (driver_)
    driver_->LeaveModal();
}

}  // namespace qt_loop
