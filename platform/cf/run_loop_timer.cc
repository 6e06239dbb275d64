/*
 * Keeps a timer's place in its loop's heap in step with its state. Changes to modes, date or
 * validity set a field and then call Sync, which inserts, erases or reorders the entry and wakes a
 * loop that may be waiting. Fire finishes its own bookkeeping before it runs the callback.
 */
#include "platform/cf/run_loop_timer.h"

#include <memory>
#include <utility>

#include "platform/cf/run_loop.h"

namespace cf {

RunLoopTimer::RunLoopTimer(RunLoop* loop,
                           Duration fire_date,
                           Duration interval,
                           std::function<void()> callback)
    : loop_(loop),
      order_(loop->timers_made_++),
      interval_(interval),
      callback_(
          std::make_shared<const std::function<void()>>(std::move(callback))),
      fire_date_(fire_date) {}

RunLoopTimer::~RunLoopTimer() {
  Invalidate();
}

void RunLoopTimer::Add(const ModeList& modes) {
  modes_.Add(modes);
  Sync(false);
}

void RunLoopTimer::Remove(const ModeList& modes) {
  modes_.Remove(modes);
  Sync(false);
}

void RunLoopTimer::SetFireDate(Duration fire_date) {
  fire_date_ = fire_date;
  Sync(true);
}

void RunLoopTimer::Invalidate() {
  valid_ = false;
  Sync(false);
}

void RunLoopTimer::Sync(bool date_changed) {
  bool wanted = valid_ && !modes_.empty();
  bool in_heap = heap_index_ != kNotInHeap;
  if (wanted && !in_heap) {
    scheduled_pass_ = loop_->pass_;
    loop_->timers_.Insert(this);
  } else if (!wanted && in_heap) {
    loop_->timers_.Erase(this);
  } else if (wanted && date_changed) {
    scheduled_pass_ = loop_->pass_;
    loop_->timers_.Update(this);
  }
  if (!wanted)
    return;
  if (std::shared_ptr<RunLoop::Waker> waker = loop_->WakerIfNeeded())
    waker->Wake();
}

void RunLoopTimer::Fire(Duration now, uint64_t pass) {
  if (interval_ > Duration::zero()) {
    // With a date of 2 s, an interval of 1 s and a present of 3.5 s, 1 whole interval has passed;
    // 1 + 1 moves the date to 4 s.
    fire_date_ += interval_ * ((now - fire_date_) / interval_ + 1);
    scheduled_pass_ = pass;
    loop_->timers_.Update(this);
  } else {
    // Leaves the heap before the callback runs, so a nested run inside it cannot fire this timer
    // again.
    Invalidate();
  }
  // A copy, so that the callback may destroy this timer.
  std::shared_ptr<const std::function<void()>> callback = callback_;
  (*callback)();
}

}  // namespace cf
