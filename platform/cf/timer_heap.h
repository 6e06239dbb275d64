// The timers of one loop, as a binary heap ordered by fire date and then by
// creation. Used by RunLoop only.
#ifndef PLATFORM_CF_TIMER_HEAP_H_
#define PLATFORM_CF_TIMER_HEAP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cf/clock.h"
#include "platform/cf/mode.h"

namespace cf {

class RunLoopTimer;

class TimerHeap {
 public:
  void Insert(RunLoopTimer* timer);
  void Erase(RunLoopTimer* timer);
  // After the timer's fire date changed.
  void Update(RunLoopTimer* timer);

  // The first timer in `mode`.
  RunLoopTimer* Earliest(const Mode& mode) const;
  // The first timer in `mode` that is due at `now` and was scheduled before
  // `pass`.
  RunLoopTimer* NextDue(const Mode& mode, Duration now, uint64_t pass) const;

 private:
  static bool Before(const RunLoopTimer* a, const RunLoopTimer* b);
  void Place(size_t index, RunLoopTimer* timer);
  void SiftUp(size_t index);
  void SiftDown(size_t index);
  // Depth-first over the subtree at `index`, skipping subtrees that cannot
  // hold a better timer than `*best`.
  void Search(size_t index,
              const Mode& mode,
              std::optional<Duration> due_at,
              std::optional<uint64_t> pass,
              RunLoopTimer** best) const;

  std::vector<RunLoopTimer*> heap_;
};

}  // namespace cf

#endif  // PLATFORM_CF_TIMER_HEAP_H_
