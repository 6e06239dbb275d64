// One-shot and repeating timers of a run loop. A timer fires on a pass in
// one of its modes once its fire date has come; timers due together fire in
// the order of their fire dates, then of their creation. A one-shot timer is
// invalid once it fired; a repeating one moves its fire date on by whole
// intervals past the present (missed firings are not made up).
//
// Loop's thread only. The callback may destroy its own timer.
#ifndef PLATFORM_CF_RUN_LOOP_TIMER_H_
#define PLATFORM_CF_RUN_LOOP_TIMER_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/cf/clock.h"
#include "platform/cf/mode.h"

namespace cf {

class RunLoop;

class RunLoopTimer {
 public:
  // `fire_date` is a reading of the loop's clock; `interval` > 0 repeats.
  RunLoopTimer(RunLoop* loop,
               Duration fire_date,
               Duration interval,
               std::function<void()> callback);
  RunLoopTimer(const RunLoopTimer&) = delete;
  RunLoopTimer& operator=(const RunLoopTimer&) = delete;
  ~RunLoopTimer();

  void Add(const ModeList& modes);
  void Remove(const ModeList& modes);
  void SetFireDate(Duration fire_date);
  Duration fire_date() const { return fire_date_; }
  void Invalidate();
  bool valid() const { return valid_; }

 private:
  friend class RunLoop;
  friend class TimerHeap;

  // Puts the timer in or out of the loop's heap as it now should be.
  void Sync(bool date_changed);
  void Fire(Duration now, uint64_t pass);

  RunLoop* const loop_;
  const uint64_t order_;
  const Duration interval_;
  const std::shared_ptr<const std::function<void()>> callback_;
  Duration fire_date_;
  ModeSet modes_;
  bool valid_ = true;
  uint64_t scheduled_pass_ = 0;  // the pass in which it was last scheduled
  size_t heap_index_ = kNotInHeap;

  static constexpr size_t kNotInHeap = static_cast<size_t>(-1);
};

}  // namespace cf

#endif  // PLATFORM_CF_RUN_LOOP_TIMER_H_
