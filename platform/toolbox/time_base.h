// Time bases: a clock that runs at a settable rate from a settable time, read
// at any time scale. All time bases run on one clock, CLOCK_MONOTONIC unless
// a test sets its own. A null time base is stopped at time 0.
#ifndef PLATFORM_TOOLBOX_TIME_BASE_H_
#define PLATFORM_TOOLBOX_TIME_BASE_H_

#include <cstdint>
#include <functional>

#include "platform/toolbox/types.h"

namespace toolbox {

using TimeValue = int32_t;
using TimeScale = int32_t;  // units per second

struct TimeBaseRecord;
using TimeBase = TimeBaseRecord*;

struct TimeRecord {
  int64_t value;
  TimeScale scale;
  TimeBase base;
};

// A new time base is stopped (rate 0) at time 0.
TimeBase NewTimeBase();
void DisposeTimeBase(TimeBase time_base);

void SetTimeBaseRate(TimeBase time_base, Fixed rate);
Fixed GetTimeBaseRate(TimeBase time_base);
void SetTimeBaseValue(TimeBase time_base, TimeValue value, TimeScale scale);
// The current time at scale, into record when given; answers its low 32 bits.
TimeValue GetTimeBaseTime(TimeBase time_base,
                          TimeScale scale,
                          TimeRecord* record);
// Re-expresses record's value at scale (rounding down).
void ConvertTimeScale(TimeRecord* record, TimeScale scale);

// The clock in nanoseconds; null restores CLOCK_MONOTONIC. Set it before any
// time base is made.
void SetClockForTesting(std::function<int64_t()> now_nanoseconds);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_TIME_BASE_H_
