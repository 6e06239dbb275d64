// Time for the family: uptime in nanoseconds, and the queue of armed timers
// of every work loop on this clock. Timers fire in deadline order (ties in
// the order they were armed), each holding its work loop's gate. RealClock
// fires them on one thread of its own on the monotonic clock; ManualClock
// fires them when a test advances time.
#ifndef PLATFORM_IOKIT_AUDIO_CLOCK_H_
#define PLATFORM_IOKIT_AUDIO_CLOCK_H_

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/iokit_audio/io_types.h"

namespace iokit {

class IOTimerEventSource;

class Clock {
 public:
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  // Every timer must be cancelled or removed from its work loop by then.
  virtual ~Clock();

  // Uptime in nanoseconds; any thread.
  virtual UInt64 now() const = 0;

 protected:
  Clock();

  // Fires the earliest timer due at or before `limit` on the calling
  // thread; false when none is due.
  bool fireNext(UInt64 limit);
  std::optional<UInt64> earliestDeadlineLocked() const;

  // Called holding lock_ when a newly armed timer became the earliest.
  virtual void earliestChanged() {}
  // Called just before a timer due at `deadline` fires.
  virtual void willFire(UInt64) {}

  std::mutex lock_;

 private:
  friend class IOTimerEventSource;

  // Called holding the timer's work loop gate.
  void arm(IOTimerEventSource* timer,
           UInt64 deadline,
           std::shared_ptr<std::recursive_mutex> gate);
  void disarm(IOTimerEventSource* timer);

  struct Armed {
    IOTimerEventSource* timer;
    std::shared_ptr<std::recursive_mutex> gate;
  };
  // Keyed by deadline, then arming sequence; guarded by lock_.
  std::map<std::pair<UInt64, UInt64>, Armed> queue_;
  UInt64 nextSequence_ = 0;
};

// The monotonic clock, with one thread that fires the timers.
class RealClock : public Clock {
 public:
  RealClock();
  ~RealClock() override;

  UInt64 now() const override;

 private:
  void earliestChanged() override;
  void run();

  std::condition_variable wake_;
  bool quit_ = false;  // guarded by lock_
  std::thread thread_;
};

// Time that moves only when a test says so; timers fire on the test's
// thread inside advanceTo and jumpTo.
class ManualClock : public Clock {
 public:
  explicit ManualClock(UInt64 start = 0);

  UInt64 now() const override;

  // Fires every timer due up to `time` in deadline order, each seeing now()
  // at its own deadline, then leaves now() at `time`.
  void advanceTo(UInt64 time);
  // Moves now() to `time` first and then fires every timer due, so each
  // runs late with now() at `time`, as on a machine that stalled.
  void jumpTo(UInt64 time);
  // The deadline of the earliest armed timer, if any.
  std::optional<UInt64> nextDeadline();

 private:
  void willFire(UInt64 deadline) override;

  std::atomic<UInt64> now_;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_CLOCK_H_
