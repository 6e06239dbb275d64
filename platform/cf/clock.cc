/*
 * Turns seconds into nanoseconds without overflow and reads two clocks, one from the kernel's
 * monotonic time and the other from an atomic counter moved by hand.
 */
#include "platform/cf/clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace cf {

Duration Seconds(double seconds) {
  // About 146 years: room for a deadline of now + this on any clock.
  constexpr double kLimit = 4.6e18;
  // clamp would let NaN through, and llround has no defined result for it.
  if (std::isnan(seconds))
    return Duration::zero();
  // Clamped while still a double: 1e10 seconds is 1e19 ns, past the 64-bit limit, and becomes
  // 4.6e18.
  double ns = std::clamp(seconds * 1e9, -kLimit, kLimit);
  return Duration(std::llround(ns));
}

SystemClock* SystemClock::Get() {
  static SystemClock clock;
  return &clock;
}

Duration SystemClock::Now() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + Duration(ts.tv_nsec);
}

std::optional<Duration> SystemClock::RealDelayUntil(Duration time) const {
  return std::max(time - Now(), Duration::zero());
}

Duration ManualClock::Now() const {
  return Duration(now_.load(std::memory_order_acquire));
}

std::optional<Duration> ManualClock::RealDelayUntil(Duration time) const {
  if (time <= Now())
    return Duration::zero();
  return std::nullopt;
}

void ManualClock::Advance(Duration by) {
  now_.fetch_add(by.count(), std::memory_order_acq_rel);
}

}  // namespace cf
