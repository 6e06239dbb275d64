// A work loop: a gate and the timers that share it, on one clock. Timer
// actions run holding the gate, and runAction runs anything else holding
// it, so everything done on one work loop is serialised. The gate is
// recursive: code already on the work loop may call runAction again.
#ifndef PLATFORM_IOKIT_AUDIO_IO_WORK_LOOP_H_
#define PLATFORM_IOKIT_AUDIO_IO_WORK_LOOP_H_

#include <memory>
#include <mutex>
#include <vector>

#include "platform/iokit_audio/clock.h"
#include "platform/iokit_audio/io_types.h"
#include "platform/iokit_audio/os_object.h"

namespace iokit {

class IOTimerEventSource;

class IOWorkLoop : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(IOWorkLoop);

  // A new work loop on `clock`, or null.
  static IOWorkLoop* workLoop(Clock* clock);

  // Takes a reference to the timer until it is removed or the work loop
  // goes away. Any thread.
  IOReturn addEventSource(IOTimerEventSource* source);
  // Cancels the timer and drops the work loop's reference. Any thread.
  IOReturn removeEventSource(IOTimerEventSource* source);

  // Runs `action` holding the gate and returns what it returns.
  template <typename Action>
  auto runAction(Action&& action) -> decltype(action()) {
    std::lock_guard<std::recursive_mutex> hold(*gate_);
    return action();
  }

  UInt64 uptimeNanoseconds() const { return clock_->now(); }
  Clock* getClock() const { return clock_; }

 protected:
  ~IOWorkLoop() override;

 private:
  friend class IOTimerEventSource;

  Clock* clock_ = nullptr;
  std::shared_ptr<std::recursive_mutex> gate_;
  std::vector<IOTimerEventSource*> sources_;  // guarded by gate_
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_WORK_LOOP_H_
