/*
 * Holds armed timers in a map ordered by deadline and arming number, and fires them one at a time.
 * Both clocks share the step that picks the earliest timer, takes its work loop's gate and runs
 * its action: the real clock calls it from a thread that sleeps until the next deadline, the
 * manual one from whoever moves the time. Each timer stores its own key into the map, kept in step
 * with it under the clock's lock.
 */
#include "platform/iokit_audio/clock.h"

#include <chrono>

#include "platform/iokit_audio/io_timer_event_source.h"

namespace iokit {

Clock::Clock() = default;

Clock::~Clock() = default;

void Clock::arm(IOTimerEventSource* timer,
                UInt64 deadline,
                std::shared_ptr<std::recursive_mutex> gate) {
  std::lock_guard<std::mutex> hold(lock_);
  // A timer has at most one entry; the old one must go before the key that finds it is
  // overwritten.
  if (timer->armed_)
    queue_.erase({timer->armedDeadline_, timer->armedSequence_});
  timer->armed_ = true;
  timer->armedDeadline_ = deadline;
  // A fresh number even for an unchanged deadline keeps keys unique and lets fireNext notice a
  // re-arming.
  timer->armedSequence_ = nextSequence_++;
  auto it = queue_
                .emplace(std::make_pair(deadline, timer->armedSequence_),
                         Armed{timer, std::move(gate)})
                .first;
  if (it == queue_.begin())
    earliestChanged();
}

void Clock::disarm(IOTimerEventSource* timer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!timer->armed_)
    return;
  queue_.erase({timer->armedDeadline_, timer->armedSequence_});
  timer->armed_ = false;
}

std::optional<UInt64> Clock::earliestDeadlineLocked() const {
  if (queue_.empty())
    return std::nullopt;
  return queue_.begin()->first.first;
}

bool Clock::fireNext(UInt64 limit) {
  // Copies, because the entry may vanish once the lock is released; the shared pointer keeps the
  // gate alive meanwhile.
  std::pair<UInt64, UInt64> key;
  std::shared_ptr<std::recursive_mutex> gate;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty() || queue_.begin()->first.first > limit)
      return false;
    key = queue_.begin()->first;
    gate = queue_.begin()->second.gate;
  }
  // The clock's lock is never held while waiting for a gate: code holding
  // the gate arms and cancels timers, which takes the clock's lock.
  std::lock_guard<std::recursive_mutex> on_work_loop(*gate);
  IOTimerEventSource* timer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = queue_.find(key);
    // Cancelled or re-armed while this thread waited for the gate.
    if (it == queue_.end())
      return true;
    timer = it->second.timer;
    queue_.erase(it);
    // Cleared before the action runs, so that the action can arm the same timer again.
    timer->armed_ = false;
  }
  willFire(key.first);
  timer->action_(timer->owner_, timer);
  return true;
}

// thread_ is the last member declared, so the condition variable and the quit flag exist before
// the thread uses them.
RealClock::RealClock() : thread_(&RealClock::run, this) {}

RealClock::~RealClock() {
  {
    // Set under the lock, so that the thread cannot miss it between testing the flag and starting
    // to wait.
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

UInt64 RealClock::now() const {
  // steady_clock is CLOCK_MONOTONIC, the uptime the timers wait on.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RealClock::earliestChanged() {
  wake_.notify_one();
}

void RealClock::run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!quit_) {
    // Looked up afresh after every wake-up, which covers spurious ones, cancelled timers and newly
    // armed earlier ones alike.
    std::optional<UInt64> deadline = earliestDeadlineLocked();
    if (!deadline) {
      wake_.wait(hold);
      continue;
    }
    if (*deadline > now()) {
      wake_.wait_until(hold, std::chrono::steady_clock::time_point(
                                 std::chrono::nanoseconds(*deadline)));
      continue;
    }
    // fireNext takes this lock itself, and it is not recursive.
    hold.unlock();
    fireNext(now());
    hold.lock();
  }
}

ManualClock::ManualClock(UInt64 start) : now_(start) {}

UInt64 ManualClock::now() const {
  return now_.load();
}

void ManualClock::advanceTo(UInt64 time) {
  // Timers armed by an action fire in the same call if due by then: one that re-arms every 10 from
  // 0 fires at 10, 20 and 30 on the way to 35.
  while (fireNext(time)) {
  }
  if (time > now_.load())
    now_.store(time);
}

void ManualClock::jumpTo(UInt64 time) {
  // Time never moves back; an earlier `time` leaves now() alone and fires what is due at the
  // present.
  if (time > now_.load())
    now_.store(time);
  while (fireNext(now_.load())) {
  }
}

std::optional<UInt64> ManualClock::nextDeadline() {
  std::lock_guard<std::mutex> hold(lock_);
  return earliestDeadlineLocked();
}

void ManualClock::willFire(UInt64 deadline) {
  // Moves time forward to the deadline during advanceTo. In jumpTo, time is already there or past
  // it, so nothing changes.
  if (deadline > now_.load())
    now_.store(deadline);
}

}  // namespace iokit
