// A run loop per thread, over epoll, an eventfd for wake-ups and a timer
// heap. Sockets, socket streams, timers, sources, delayed performs and
// cross-thread posts of both programs all deliver their callbacks from it.
//
// A pass of a loop, in the mode it runs in: wait (not at all when work is
// ready) for descriptor events, the next timer or a wake-up; hand out the
// descriptor events; fire the due timers; perform the signalled sources and
// posts. Work that a callback causes (a signal, a timer made due, a post)
// waits for a later pass, so that nothing runs inside the call that caused
// it. Callbacks may destroy the object that called them.
//
// Everything is for the loop's own thread unless its comment names another.
#ifndef PLATFORM_CF_RUN_LOOP_H_
#define PLATFORM_CF_RUN_LOOP_H_

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/cf/clock.h"
#include "platform/cf/mode.h"
#include "platform/cf/timer_heap.h"

struct epoll_event;

namespace cf {

class FdWatch;
class RunLoopSource;

class RunLoop {
 public:
  enum class RunResult { kStopped, kTimedOut, kHandledSource };

  // The calling thread's loop, made on first use; it lives as long as its
  // thread, the main thread's as long as the process.
  static RunLoop* Current();
  // The main thread's loop. Any thread.
  static RunLoop* Main();

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  // Runs passes in `mode` (never kCommonModes) until Stop(), until `seconds`
  // of real time have gone by, or, with `return_after_source_handled`, after
  // the first pass that ran any callback. With `seconds` <= 0 it runs exactly
  // one pass that does not wait. May be called from inside a callback (a
  // nested run, as a modal dialog makes).
  RunResult RunInMode(const Mode& mode,
                      double seconds,
                      bool return_after_source_handled);
  // Runs in kDefaultMode until Stop().
  void Run();
  // Any thread. Ends the innermost run after its current pass; when none is
  // running, the next run ends before its first pass. The loop may end, and
  // its thread destroy it, before this returns.
  void Stop();
  // Any thread. Makes a waiting pass return; as Stop, the loop may end before
  // this returns.
  void WakeUp();

  // Any thread. `fn` runs once, on a later pass in one of `modes`.
  void Post(std::function<void()> fn, const ModeList& modes = {kCommonModes});
  // Any thread. As Post, then waits until `fn` has run; on the loop's own
  // thread it runs `fn` at once.
  void PostAndWait(std::function<void()> fn,
                   const ModeList& modes = {kCommonModes});

  // `fn` runs once, on a pass in one of `modes` at least `delay` from now (a
  // delay of 0: the next pass).
  void PerformAfterDelay(const void* target,
                         Duration delay,
                         const ModeList& modes,
                         std::function<void()> fn);
  // Drops every pending PerformAfterDelay for `target`.
  void CancelPerforms(const void* target);

  // Every mode this loop has: the modes of the common set.
  ModeList AllModes() const;

  // The clock the timers run on; null restores the system clock. A clock
  // must outlive its loop's use of it.
  void SetClock(Clock* clock);
  Duration Now() const { return clock_->Now(); }

  // For a GUI loop that drives this one: descriptor() becomes readable when
  // there is work other than timers; NextDeadline(mode) is when the next
  // timer in `mode` is due (Now() or earlier when work is waiting), none
  // without timers; RunInMode(mode, 0, false) runs one pass.
  int descriptor() const { return epoll_fd_; }
  std::optional<Duration> NextDeadline(const Mode& mode);

  // Passes run so far.
  uint64_t pass_count() const;

 private:
  friend class FdWatch;
  friend class RunLoopSource;
  friend class RunLoopTimer;

  struct Signalled {
    RunLoopSource* source;
    uint64_t pass;  // when it was queued; it is performed on a later one
  };
  struct Delayed {
    const void* target;
    std::function<void()> fn;
    std::unique_ptr<RunLoopTimer> timer;
  };
  struct Posted;

  // The wake descriptor and the stop flag. A thread that wakes the loop holds
  // them for the length of its call: once it has stopped the loop or queued
  // work, the loop's thread may end the run and destroy the loop at once.
  struct Waker {
    explicit Waker(int fd) : fd(fd) {}
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();
    // Any thread.
    void Wake();

    const int fd;
    std::atomic<bool> stop{false};
    std::atomic<bool> pending{false};
  };

  explicit RunLoop(pid_t owner);

  bool IsOwnerThread() const;
  // Whom to wake after queueing work: null while one of the loop's passes is
  // running on this thread, which finds the work itself. Taken before the
  // work is queued.
  std::shared_ptr<Waker> WakerIfNeeded();
  // One pass; `wait` limits how long it may wait (none: no limit). True
  // when it ran a callback.
  bool Pass(const Mode& mode, std::optional<Duration> wait);
  bool DispatchEvents(const epoll_event* events,
                      int count,
                      const Mode& mode,
                      uint64_t pass);
  bool FireTimers(const Mode& mode, uint64_t pass);
  bool PerformSources(const Mode& mode, uint64_t pass);

  // Sources; under mutex_.
  void QueueLocked(RunLoopSource* source);
  void UnqueueLocked(RunLoopSource* source);
  bool HasReadySourceLocked(const Mode& mode) const;

  // Descriptor watches.
  uint64_t AddWatch(FdWatch* watch);
  void RemoveWatch(uint64_t key);
  void Park(FdWatch* watch);
  void Unpark(FdWatch* watch);
  void UnparkAll();

  void RunPost(Posted* post);

  const pid_t owner_;
  Clock* clock_;
  int epoll_fd_;
  const std::shared_ptr<Waker> waker_;

  mutable std::mutex mutex_;
  uint64_t pass_ = 0;        // written only by the loop's thread, under mutex_
  bool edge_phase_ = false;  // likewise
  std::deque<Signalled> signalled_;
  std::unordered_set<Posted*> posts_;

  TimerHeap timers_;
  uint64_t timers_made_ = 0;
  struct Slot {
    FdWatch* watch;
    uint32_t generation;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_slots_;
  std::vector<FdWatch*> parked_;
  const Mode* running_mode_ = nullptr;
  std::list<Delayed> delayed_;
};

}  // namespace cf

#endif  // PLATFORM_CF_RUN_LOOP_H_
