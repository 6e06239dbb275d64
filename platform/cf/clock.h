// Clocks for run loops: the system's monotonic clock, and a manual clock
// that tests advance by hand so that timers fire in virtual time.
#ifndef PLATFORM_CF_CLOCK_H_
#define PLATFORM_CF_CLOCK_H_

#include <atomic>
#include <chrono>
#include <optional>

namespace cf {

// Both spans of time and readings of a clock (the span since its origin).
using Duration = std::chrono::nanoseconds;

// Whole nanoseconds nearest to `seconds`, saturating far below the limits of
// Duration so that a deadline built from it never overflows.
Duration Seconds(double seconds);

class Clock {
 public:
  virtual ~Clock() = default;
  // Any thread.
  virtual Duration Now() const = 0;
  // How long a thread must wait on the system clock before Now() reaches
  // `time`; none when only someone else can make it get there.
  virtual std::optional<Duration> RealDelayUntil(Duration time) const = 0;
};

// CLOCK_MONOTONIC; the clock of every loop unless it is given another.
class SystemClock : public Clock {
 public:
  static SystemClock* Get();
  Duration Now() const override;
  std::optional<Duration> RealDelayUntil(Duration time) const override;
};

// Starts at 0 and moves only by Advance. A loop on this clock never sleeps
// waiting for a timer: a test advances the clock, then runs the loop.
class ManualClock : public Clock {
 public:
  Duration Now() const override;
  std::optional<Duration> RealDelayUntil(Duration time) const override;
  // Any thread. A loop already asleep is not woken.
  void Advance(Duration by);

 private:
  std::atomic<Duration::rep> now_{0};
};

}  // namespace cf

#endif  // PLATFORM_CF_CLOCK_H_
