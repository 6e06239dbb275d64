/*
 * Runs a thread's event loop: each pass waits in epoll_wait, then serves descriptors, due timers
 * and signalled sources, in that order. RunInMode repeats passes until a stop, its deadline or, if
 * asked, a handled callback ends it, and a callback may start a nested run. Work from other
 * threads arrives as one-shot sources, and an eventfd breaks the wait. The pass number decides
 * which sources are old enough to perform and reveals that a nested run has taken place. mutex_
 * guards the source queue and the posts, which other threads reach too.
 */
#include "platform/cf/run_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cf/run_loop_timer.h"

namespace cf {
namespace {

// Watch keys are a generation above a slot index, both counted up from 0, so a real key would need
// both halves at their maximum to equal this one.
constexpr uint64_t kWakeKey = ~uint64_t{0};
constexpr int kMaxEvents = 64;

// The loop whose run is active on this thread, if any.
thread_local RunLoop* t_running = nullptr;

pid_t ThisThreadId() {
  thread_local const pid_t tid = gettid();
  return tid;
}

int TimeoutMs(std::optional<Duration> wait) {
  if (!wait)
    return -1;
  // Rounded up, so that a pass never wakes just before a deadline.
  int64_t ms = (wait->count() + 999999) / 1000000;
  // 1 ns gives 1 ms and 1,000,001 ns gives 2 ms. A wait beyond INT_MAX ms, about 24 days, ends
  // early, and RunInMode then makes another pass.
  return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
}

uint32_t WatchEvents(uint32_t epoll_events) {
  uint32_t events = 0;
  if (epoll_events & EPOLLIN)
    events |= FdWatch::kReadable;
  if (epoll_events & EPOLLOUT)
    events |= FdWatch::kWritable;
  if (epoll_events & EPOLLERR)
    events |= FdWatch::kError;
  if (epoll_events & (EPOLLHUP | EPOLLRDHUP))
    events |= FdWatch::kHangUp;
  return events;
}

}  // namespace

// A posted call with the source that carries it. The loop's posts_ set holds it until RunPost or
// the destructor takes it out and deletes it.
struct RunLoop::Posted {
  std::function<void()> fn;
  std::unique_ptr<RunLoopSource> source;
};

// Any thread may make it first, but its owner is the main thread, whose thread id equals the
// process id. It is never deleted, so it outlasts static destruction.
RunLoop* RunLoop::Main() {
  static RunLoop* const main = new RunLoop(getpid());
  return main;
}

RunLoop* RunLoop::Current() {
  thread_local std::unique_ptr<RunLoop> own;
  thread_local RunLoop* current = nullptr;
  if (!current) {
    if (ThisThreadId() == getpid()) {
      current = Main();
    } else {
      own.reset(new RunLoop(ThisThreadId()));
      current = own.get();
    }
  }
  return current;
}

RunLoop::RunLoop(pid_t owner)
    : owner_(owner),
      clock_(SystemClock::Get()),
      epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
      waker_(std::make_shared<Waker>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {
  epoll_event event = {};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  if (epoll_fd_ < 0 || waker_->fd < 0 ||
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, waker_->fd, &event) != 0) {
    // A loop that cannot wait cannot deliver anything.
    perror("cf::RunLoop");
    abort();
  }
}

RunLoop::~RunLoop() {
  // What a thread left queued when it ended.
  delayed_.clear();
  std::unordered_set<Posted*> posts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posts.swap(posts_);
  }
  // Deleted without the lock, since this destroys sources and whatever the posted functions
  // captured, and that code may need the lock.
  for (Posted* post : posts)
    delete post;
  close(epoll_fd_);
}

RunLoop::Waker::~Waker() {
  close(fd);
}

void RunLoop::Waker::Wake() {
  // Only the change from false to true writes, so ten wake-ups before the loop reads the eventfd
  // cost one write.
  if (!pending.exchange(true, std::memory_order_acq_rel)) {
    uint64_t one = 1;
    ssize_t written = write(fd, &one, sizeof(one));
    (void)written;  // The counter cannot overflow: it is read on each pass.
  }
}

RunLoop::RunResult RunLoop::RunInMode(const Mode& mode,
                                      double seconds,
                                      bool return_after_source_handled) {
  RunLoop* const outer_loop = t_running;
  const Mode* const outer_mode = running_mode_;
  const bool mode_changes = !outer_mode || *outer_mode != mode;
  t_running = this;
  running_mode_ = &mode;
  // A watch parked in the old mode may match the new one. An outermost run always counts as a
  // change, so nothing needs unparking when it ends.
  if (mode_changes)
    UnparkAll();

  // The run's length is real time even when the loop's timers follow a manual clock.
  SystemClock* real = SystemClock::Get();
  const Duration deadline = real->Now() + Seconds(seconds);
  RunResult result;
  for (;;) {
    // Taking the flag clears it, so one Stop ends one run, the first to look. This check catches a
    // Stop made before the run; the one after the pass lets a stop win over the other results.
    if (waker_->stop.exchange(false)) {
      result = RunResult::kStopped;
      break;
    }
    // With 0 seconds the run is a single pass that does not wait.
    bool handled = Pass(
        mode, seconds > 0 ? real->RealDelayUntil(deadline) : Duration::zero());
    if (waker_->stop.exchange(false)) {
      result = RunResult::kStopped;
      break;
    }
    if (handled && return_after_source_handled) {
      result = RunResult::kHandledSource;
      break;
    }
    if (seconds <= 0 || real->Now() >= deadline) {
      result = RunResult::kTimedOut;
      break;
    }
  }

  running_mode_ = outer_mode;
  t_running = outer_loop;
  if (mode_changes && outer_mode)
    UnparkAll();
  return result;
}

void RunLoop::Run() {
  while (RunInMode(kDefaultMode, 1e10, false) != RunResult::kStopped) {
  }
}

void RunLoop::Stop() {
  // Copied before the flag is set, because the copy keeps the eventfd open if the loop is then
  // destroyed.
  std::shared_ptr<Waker> waker = WakerIfNeeded();
  waker_->stop.store(true);
  // From here the loop may be gone.
  if (waker)
    waker->Wake();
}

void RunLoop::WakeUp() {
  std::shared_ptr<Waker> waker = waker_;
  waker->Wake();
}

std::shared_ptr<RunLoop::Waker> RunLoop::WakerIfNeeded() {
  // Inside its own run the loop looks at the stop flag and the queued sources before it waits
  // again, so no wake-up is needed.
  if (t_running == this)
    return nullptr;
  return waker_;
}

bool RunLoop::IsOwnerThread() const {
  return ThisThreadId() == owner_;
}

void RunLoop::Post(std::function<void()> fn, const ModeList& modes) {
  Posted* post = new Posted{std::move(fn), nullptr};
  post->source =
      std::make_unique<RunLoopSource>(this, [this, post] { RunPost(post); });
  {
    // Entered before the signal, as the loop's thread may run and delete the post as soon as its
    // source is queued.
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.insert(post);
  }
  post->source->Add(modes);
  post->source->Signal();
}

void RunLoop::RunPost(Posted* post) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.erase(post);
  }
  // Destroys the post after the call, including the source whose callback is running;
  // PerformSources holds its own reference to that callback.
  std::unique_ptr<Posted> owned(post);
  owned->fn();
}

void RunLoop::PostAndWait(std::function<void()> fn, const ModeList& modes) {
  // On the owner's thread the wait below would block the very loop that has to run the function.
  if (IsOwnerThread()) {
    fn();
    return;
  }
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
  Post(
      [&] {
        fn();
        // Notified with the lock held, so the waiter cannot return and destroy the mutex and
        // condition variable on its stack too early.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ran.notify_one();
      },
      modes);
  std::unique_lock<std::mutex> lock(mutex);
  ran.wait(lock, [&] { return done; });
}

void RunLoop::PerformAfterDelay(const void* target,
                                Duration delay,
                                const ModeList& modes,
                                std::function<void()> fn) {
  // The entry goes in first without a timer, because the timer's callback needs the iterator to
  // it.
  auto it =
      delayed_.insert(delayed_.end(), Delayed{target, std::move(fn), nullptr});
  it->timer = std::make_unique<RunLoopTimer>(
      this, Now() + delay, Duration::zero(), [this, it] {
        // The erase destroys the entry and the timer now firing, so the function is moved out
        // first and called last.
        std::function<void()> fn = std::move(it->fn);
        delayed_.erase(it);
        fn();
      });
  it->timer->Add(modes);
}

void RunLoop::CancelPerforms(const void* target) {
  delayed_.remove_if(
      [target](const Delayed& delayed) { return delayed.target == target; });
}

ModeList RunLoop::AllModes() const {
  return {kDefaultMode, kModalMode};
}

void RunLoop::SetClock(Clock* clock) {
  clock_ = clock ? clock : SystemClock::Get();
}

std::optional<Duration> RunLoop::NextDeadline(const Mode& mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (HasReadySourceLocked(mode))
      return Now();
  }
  if (RunLoopTimer* timer = timers_.Earliest(mode))
    return timer->fire_date();
  return std::nullopt;
}

uint64_t RunLoop::pass_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pass_;
}

bool RunLoop::Pass(const Mode& mode, std::optional<Duration> wait) {
  uint64_t pass;
  bool ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised before anything runs, so that sources queued earlier carry a smaller number than this
    // pass.
    pass = ++pass_;
    ready = HasReadySourceLocked(mode);
  }
  if (ready) {
    wait = Duration::zero();
  } else if (RunLoopTimer* timer = timers_.Earliest(mode)) {
    // A manual clock gives no delay for a future timer, and the wait then stays as the run's
    // deadline set it.
    std::optional<Duration> until = clock_->RealDelayUntil(timer->fire_date());
    if (until && (!wait || *until < *wait))
      wait = until;
  }
  epoll_event events[kMaxEvents];
  int count = epoll_wait(epoll_fd_, events, kMaxEvents, TimeoutMs(wait));
  bool handled = count > 0 && DispatchEvents(events, count, mode, pass);
  // Timers and sources get their turn even when a descriptor was handled, since |= does not
  // short-circuit.
  handled |= FireTimers(mode, pass);
  handled |= PerformSources(mode, pass);
  return handled;
}

bool RunLoop::DispatchEvents(const epoll_event* events,
                             int count,
                             const Mode& mode,
                             uint64_t pass) {
  // A callback earlier in the batch may have destroyed the watch and its slot may be in use again.
  // Slot 3 in generation 2 has the key 2 << 32 | 3; once RemoveWatch has raised the generation to
  // 3, that key finds nothing.
  auto watch_for = [this](uint64_t key) -> FdWatch* {
    uint32_t index = static_cast<uint32_t>(key);
    if (index >= slots_.size() || slots_[index].generation != key >> 32)
      return nullptr;
    return slots_[index].watch;
  };
  // Edge watches first: their edges are reported only once, and a nested
  // run that a level watch's callback starts would drop the rest of this
  // batch. They only note what happened and signal sources, which this pass
  // then performs.
  bool edge_phase = false;
  for (int i = 0; i < count; ++i) {
    uint64_t key = events[i].data.u64;
    if (key == kWakeKey) {
      uint64_t wakes;
      ssize_t got = read(waker_->fd, &wakes, sizeof(wakes));
      (void)got;  // Nothing to read only after a spurious report.
      // After the read, so that a wake-up sent from here on is not lost.
      waker_->pending.exchange(false, std::memory_order_acq_rel);
      continue;
    }
    FdWatch* watch = watch_for(key);
    if (!watch || !watch->edge_)
      continue;
    if (!edge_phase) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock because QueueLocked reads it for signals from any thread.
      edge_phase_ = edge_phase = true;
    }
    (*watch->callback_)(WatchEvents(events[i].events));
  }
  if (edge_phase) {
    std::lock_guard<std::mutex> lock(mutex_);
    edge_phase_ = false;
  }

  bool handled = false;
  for (int i = 0; i < count; ++i) {
    // The wake key yields null here too, its index being past the end of slots_.
    FdWatch* watch = watch_for(events[i].data.u64);
    if (!watch || watch->edge_)
      continue;
    if (!watch->modes_.Matches(mode)) {
      // Out of the epoll set until the loop runs in another mode, so that a
      // ready descriptor cannot keep the loop spinning.
      Park(watch);
      continue;
    }
    uint32_t reported = WatchEvents(events[i].events) &
                        (watch->events_ | FdWatch::kError | FdWatch::kHangUp);
    // An earlier callback in this batch may have changed what this watch asks for.
    if (watch->events_ == 0 || reported == 0)
      continue;
    // This reference keeps the function alive if it destroys its own watch.
    std::shared_ptr<const FdWatch::Callback> callback = watch->callback_;
    (*callback)(reported);
    handled = true;
    // After a nested run the rest of the batch is stale; what is still
    // ready is reported again.
    if (pass_ != pass)
      break;
  }
  return handled;
}

bool RunLoop::FireTimers(const Mode& mode, uint64_t pass) {
  bool handled = false;
  // Read once, so a clock that moves on during the callbacks makes no further timer due in this
  // pass.
  const Duration now = clock_->Now();
  while (RunLoopTimer* timer = timers_.NextDue(mode, now, pass)) {
    timer->Fire(now, pass);
    handled = true;
  }
  return handled;
}

bool RunLoop::PerformSources(const Mode& mode, uint64_t pass) {
  bool handled = false;
  for (;;) {
    // One source is taken at a time and the search starts afresh, because a callback may signal or
    // destroy other sources. The callback runs without the lock, kept alive by this reference.
    std::shared_ptr<const std::function<void()>> perform;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(
          signalled_.begin(), signalled_.end(), [&](const Signalled& entry) {
            return entry.pass < pass && entry.source->modes_.Matches(mode);
          });
      if (it == signalled_.end())
        break;
      RunLoopSource* source = it->source;
      signalled_.erase(it);
      source->queued_ = false;
      source->signalled_ = false;
      perform = source->perform_;
    }
    (*perform)();
    handled = true;
  }
  return handled;
}

// The caller holds mutex_. A source signalled in pass 7 is normally entered with 7 and waits for
// pass 8; in the edge phase it gets 6 and is old enough for PerformSources at once.
void RunLoop::QueueLocked(RunLoopSource* source) {
  // Sources signalled by an edge watch are performed in the same pass.
  signalled_.push_back({source, edge_phase_ ? pass_ - 1 : pass_});
  source->queued_ = true;
}

void RunLoop::UnqueueLocked(RunLoopSource* source) {
  if (!source->queued_)
    return;
  std::erase_if(signalled_,
                [source](const Signalled& s) { return s.source == source; });
  source->queued_ = false;
}

// Needs no test of the pass number: Pass has just raised it when it asks, so the entries are all
// older.
bool RunLoop::HasReadySourceLocked(const Mode& mode) const {
  return std::any_of(signalled_.begin(), signalled_.end(),
                     [&](const Signalled& entry) {
                       return entry.source->modes_.Matches(mode);
                     });
}

uint64_t RunLoop::AddWatch(FdWatch* watch) {
  uint32_t index;
  if (free_slots_.empty()) {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({nullptr, 0});
  } else {
    index = free_slots_.back();
    free_slots_.pop_back();
  }
  slots_[index].watch = watch;
  return uint64_t{slots_[index].generation} << 32 | index;
}

void RunLoop::RemoveWatch(uint64_t key) {
  uint32_t index = static_cast<uint32_t>(key);
  slots_[index].watch = nullptr;
  // Makes the old key stale before the slot is offered for reuse.
  ++slots_[index].generation;
  free_slots_.push_back(index);
}

void RunLoop::Park(FdWatch* watch) {
  // Set before Sync, which then wants no events and removes the descriptor from the epoll set.
  watch->parked_ = true;
  watch->Sync();
  parked_.push_back(watch);
}

// Does not register the watch again: Add calls Sync afterwards, and the destructor has already
// cleared the events.
void RunLoop::Unpark(FdWatch* watch) {
  if (!watch->parked_)
    return;
  watch->parked_ = false;
  std::erase(parked_, watch);
}

// A watch that still does not match is parked again when its next event is reported.
void RunLoop::UnparkAll() {
  std::vector<FdWatch*> parked;
  parked.swap(parked_);
  for (FdWatch* watch : parked) {
    watch->parked_ = false;
    watch->Sync();
  }
}

}  // namespace cf
