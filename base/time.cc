#include "base/time.h"

#include <time.h>

namespace base {

// static
TimeTicks TimeTicks::Now() {
  // CLOCK_MONOTONIC is read in the vDSO and cannot fail with a valid clock id.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return TimeTicks(static_cast<int64>(now.tv_sec) * 1000000 +
                   now.tv_nsec / 1000);
}

}  // namespace base
