/*
 * Arms and cancels a one-shot timer by passing it to the work loop's clock while holding the
 * loop's gate. Until a work loop has taken the timer, arming fails and cancelling does nothing.
 */
#include "platform/iokit_audio/io_timer_event_source.h"

#include <limits>

#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {

IOKIT_DEFINE_CLASS(IOTimerEventSource)

IOTimerEventSource* IOTimerEventSource::timerEventSource(OSObject* owner,
                                                         Action action) {
  if (!action)
    return nullptr;
  IOTimerEventSource* timer = new (std::nothrow) IOTimerEventSource;
  if (!timer)
    return nullptr;
  timer->owner_ = owner;
  timer->action_ = action;
  return timer;
}

IOReturn IOTimerEventSource::setTimeout(UInt64 nanoseconds) {
  if (!workLoop_)
    return kIOReturnNotReady;
  UInt64 now = workLoop_->uptimeNanoseconds();
  UInt64 room = std::numeric_limits<UInt64>::max() - now;
  // Caps the sum at the largest UInt64 so it cannot wrap into the past: with 10 ns of room, a
  // timeout of 50 ends at the maximum.
  return wakeAtTime(now + (nanoseconds < room ? nanoseconds : room));
}

IOReturn IOTimerEventSource::wakeAtTime(UInt64 deadline) {
  IOWorkLoop* loop = workLoop_;
  if (!loop)
    return kIOReturnNotReady;
  loop->runAction([&] { loop->clock_->arm(this, deadline, loop->gate_); });
  return kIOReturnSuccess;
}

void IOTimerEventSource::cancelTimeout() {
  IOWorkLoop* loop = workLoop_;
  if (!loop)
    return;
  loop->runAction([&] { loop->clock_->disarm(this); });
}

}  // namespace iokit
