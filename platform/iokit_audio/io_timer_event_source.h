// A one-shot timer on a work loop. Its action runs on the clock's firing
// thread holding the work loop's gate, with the owner it was made for.
// Arming and cancelling take the gate too, so once code holding the gate
// has cancelled a timer, that arming never fires.
#ifndef PLATFORM_IOKIT_AUDIO_IO_TIMER_EVENT_SOURCE_H_
#define PLATFORM_IOKIT_AUDIO_IO_TIMER_EVENT_SOURCE_H_

#include "platform/iokit_audio/io_types.h"
#include "platform/iokit_audio/os_object.h"

namespace iokit {

class IOWorkLoop;

class IOTimerEventSource : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(IOTimerEventSource);

  using Action = void (*)(OSObject* owner, IOTimerEventSource* sender);

  // A new timer that calls `action` with `owner` (not retained), or null.
  static IOTimerEventSource* timerEventSource(OSObject* owner, Action action);

  // Fires once `nanoseconds` from now, in place of any earlier arming.
  // kIOReturnNotReady while the timer is on no work loop.
  IOReturn setTimeout(UInt64 nanoseconds);
  // Fires once at the uptime `deadline`; at once when it has passed.
  IOReturn wakeAtTime(UInt64 deadline);
  void cancelTimeout();

 private:
  friend class Clock;
  friend class IOWorkLoop;

  OSObject* owner_ = nullptr;
  Action action_ = nullptr;
  IOWorkLoop* workLoop_ = nullptr;  // set while on a work loop

  // The current arming; guarded by the clock's lock.
  bool armed_ = false;
  UInt64 armedDeadline_ = 0;
  UInt64 armedSequence_ = 0;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_TIMER_EVENT_SOURCE_H_
