// base::TimeTicks: the monotonic microsecond clock that the media paths time
// their work with. Values count from an arbitrary fixed point (the system's
// start), so only differences between two of them mean anything. Now() may be
// called from any thread; it makes no system call and allocates nothing.
#ifndef BASE_TIME_H_
#define BASE_TIME_H_

#include "base/basictypes.h"

namespace base {

class TimeTicks {
 public:
  static TimeTicks Now();

  int64 microseconds() const { return ticks_; }

 private:
  explicit TimeTicks(int64 ticks) : ticks_(ticks) {}

  int64 ticks_;
};

}  // namespace base

#endif  // BASE_TIME_H_
