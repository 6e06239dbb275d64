#include "platform/toolbox/time_base.h"

#include <time.h>

#include <utility>

#include "platform/toolbox/fixed_point.h"

namespace toolbox {

// The time base's time is kept in nanoseconds: `anchor_time` was its time
// when the clock read `anchor_clock`, and it has run at `rate` since.
struct TimeBaseRecord {
  int64_t anchor_time = 0;
  int64_t anchor_clock = 0;
  Fixed rate = 0;
};

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::function<int64_t()> g_clock;

int64_t Now() {
  if (g_clock) {
    return g_clock();
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t CurrentTime(const TimeBaseRecord& time_base, int64_t now) {
  __int128 elapsed = static_cast<__int128>(now - time_base.anchor_clock) *
                     time_base.rate / kFixedOne;
  return time_base.anchor_time + static_cast<int64_t>(elapsed);
}

// value * to / from, rounded down, or up when round_up is set.
int64_t Rescale(int64_t value, int64_t from, int64_t to, bool round_up) {
  __int128 product = static_cast<__int128>(value) * to;
  __int128 quotient = product / from;
  __int128 remainder = product % from;
  if (remainder != 0 && (remainder < 0) != round_up) {
    quotient += round_up ? 1 : -1;
  }
  return static_cast<int64_t>(quotient);
}

}  // namespace

TimeBase NewTimeBase() {
  auto* time_base = new TimeBaseRecord;
  time_base->anchor_clock = Now();
  return time_base;
}

void DisposeTimeBase(TimeBase time_base) {
  delete time_base;
}

void SetTimeBaseRate(TimeBase time_base, Fixed rate) {
  if (!time_base) {
    return;
  }
  int64_t now = Now();
  time_base->anchor_time = CurrentTime(*time_base, now);
  time_base->anchor_clock = now;
  time_base->rate = rate;
}

Fixed GetTimeBaseRate(TimeBase time_base) {
  return time_base ? time_base->rate : 0;
}

void SetTimeBaseValue(TimeBase time_base, TimeValue value, TimeScale scale) {
  if (!time_base || scale <= 0) {
    return;
  }
  // Rounded up, so that reading at the same scale gives the value back.
  time_base->anchor_time =
      Rescale(value, scale, kNanosecondsPerSecond, /*round_up=*/true);
  time_base->anchor_clock = Now();
}

TimeValue GetTimeBaseTime(TimeBase time_base,
                          TimeScale scale,
                          TimeRecord* record) {
  int64_t value = 0;
  if (time_base && scale > 0) {
    value = Rescale(CurrentTime(*time_base, Now()), kNanosecondsPerSecond,
                    scale, /*round_up=*/false);
  }
  if (record) {
    *record = {value, scale, time_base};
  }
  return static_cast<TimeValue>(static_cast<uint32_t>(value));
}

void ConvertTimeScale(TimeRecord* record, TimeScale scale) {
  if (record->scale > 0 && scale > 0) {
    record->value =
        Rescale(record->value, record->scale, scale, /*round_up=*/false);
  }
  record->scale = scale;
}

void SetClockForTesting(std::function<int64_t()> now_nanoseconds) {
  g_clock = std::move(now_nanoseconds);
}

}  // namespace toolbox
