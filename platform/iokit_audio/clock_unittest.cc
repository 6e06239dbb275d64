/*
 * Arms timers on a work loop and checks when, in what order and on which thread they fire. Most
 * tests use a clock that moves only when told to, so firing times can be compared exactly; the
 * last runs on a real clock, where only order, lower bounds and the thread can be checked. A timer
 * is identified by its index in the order it was added to the log, so the expected lists hold
 * those indexes and not deadlines.
 */
#include "platform/iokit_audio/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/iokit_audio/io_timer_event_source.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {
namespace {

struct Firing {
  int timer;
  UInt64 now;
  std::thread::id thread;
};

// The owner of the test's timers: records each firing with the clock's
// time and the firing thread.
class FiringLog : public OSObject {
 public:
  explicit FiringLog(Clock* clock) : clock_(clock) {}

  IOTimerEventSource* add(IOWorkLoop* loop) {
    IOTimerEventSource* timer =
        IOTimerEventSource::timerEventSource(this, &FiringLog::Fired);
    // The loop's reference keeps the timer alive after the release below, so timers_ holds plain
    // pointers that are good only while the timer stays on the loop.
    loop->addEventSource(timer);
    timer->release();
    timers_.push_back(timer);
    return timer;
  }

  std::vector<Firing> firings() {
    std::lock_guard<std::mutex> hold(lock_);
    return firings_;
  }

  // Waits (at most a few seconds) until `count` timers have fired.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is tested under the lock before the first wait, so firings that came earlier
    // count too. The result is false if the time runs out first.
    return changed_.wait_for(hold, std::chrono::seconds(5),
                             [&] { return firings_.size() >= count; });
  }

 private:
  static void Fired(OSObject* owner, IOTimerEventSource* sender) {
    auto* log = static_cast<FiringLog*>(owner);
    int index = 0;
    // The search has no end check: the sender must have come from add(). timers_ is not guarded by
    // lock_, so tests add all their timers before arming one.
    while (log->timers_[index] != sender)
      ++index;
    std::lock_guard<std::mutex> hold(log->lock_);
    log->firings_.push_back(
        {index, log->clock_->now(), std::this_thread::get_id()});
    log->changed_.notify_all();
  }

  Clock* clock_;
  std::vector<IOTimerEventSource*> timers_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Firing> firings_;
};

class ManualClockTest : public testing::Test {
 protected:
  ManualClockTest()
      : loop_(IOWorkLoop::workLoop(&clock_)), log_(new FiringLog(&clock_)) {}
  ~ManualClockTest() override {
    // The loop goes before the log, because its timers name the log as their owner.
    loop_->release();
    log_->release();
  }

  std::vector<int> firedTimers() {
    std::vector<int> timers;
    for (const Firing& firing : log_->firings())
      timers.push_back(firing.timer);
    return timers;
  }

  // Declared before loop_ and log_, whose initialisers take its address. It starts at 1000, so a
  // timeout of 100 falls due at 1100.
  ManualClock clock_{1000};
  IOWorkLoop* loop_;
  FiringLog* log_;
};

TEST_F(ManualClockTest, FiresInDeadlineOrderAtEachDeadline) {
  IOTimerEventSource* late = log_->add(loop_);
  IOTimerEventSource* early = log_->add(loop_);
  IOTimerEventSource* tie = log_->add(loop_);
  late->setTimeout(300);
  early->setTimeout(100);
  tie->setTimeout(300);

  // Only the deadline at 1100 lies in this step. The handler sees 1100, its own deadline, and the
  // clock moves on to 1250 afterwards.
  clock_.advanceTo(1250);
  ASSERT_EQ(firedTimers(), std::vector<int>{1});
  EXPECT_EQ(log_->firings()[0].now, 1100u);
  EXPECT_EQ(clock_.now(), 1250u);

  // Timers 0 and 2 share the deadline 1300; timer 0, armed first, is expected first.
  clock_.advanceTo(2000);
  EXPECT_EQ(firedTimers(), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(log_->firings()[1].now, 1300u);
  EXPECT_FALSE(clock_.nextDeadline());
}

TEST_F(ManualClockTest, JumpRunsDueTimersLate) {
  IOTimerEventSource* timer = log_->add(loop_);
  timer->setTimeout(100);
  // Unlike advanceTo, the jump does not stop at the deadline of 1100, so the handler reads 5000.
  clock_.jumpTo(5000);
  ASSERT_EQ(log_->firings().size(), 1u);
  EXPECT_EQ(log_->firings()[0].now, 5000u);
}

TEST_F(ManualClockTest, CancelledAndReplacedArmingsDoNotFire) {
  IOTimerEventSource* cancelled = log_->add(loop_);
  IOTimerEventSource* moved = log_->add(loop_);
  cancelled->setTimeout(100);
  cancelled->cancelTimeout();
  moved->setTimeout(100);
  // wakeAtTime takes an absolute time, so this replaces the deadline of 1100 with 1500. Advancing
  // to 1400 first would expose a leftover firing at 1100.
  moved->wakeAtTime(1500);

  clock_.advanceTo(1400);
  EXPECT_TRUE(log_->firings().empty());
  clock_.advanceTo(1600);
  ASSERT_EQ(firedTimers(), std::vector<int>{1});
  EXPECT_EQ(log_->firings()[0].now, 1500u);
}

TEST_F(ManualClockTest, RemovedTimerNeverFires) {
  IOTimerEventSource* timer = log_->add(loop_);
  timer->setTimeout(100);
  // This reference keeps the timer valid for the setTimeout call after the loop has let go of it.
  timer->retain();
  loop_->removeEventSource(timer);
  EXPECT_EQ(timer->setTimeout(100), kIOReturnNotReady);
  timer->release();
  clock_.advanceTo(5000);
  EXPECT_TRUE(log_->firings().empty());
}

TEST(RealClockTest, FiresOnItsThreadInOrderAndNotAfterCancel) {
  RealClock clock;
  IOWorkLoop* loop = IOWorkLoop::workLoop(&clock);
  FiringLog* log = new FiringLog(&clock);
  IOTimerEventSource* second = log->add(loop);
  IOTimerEventSource* cancelled = log->add(loop);
  IOTimerEventSource* first = log->add(loop);

  UInt64 start = clock.now();
  // Arming inside one action holds the loop's gate throughout, so no timer can fire between these
  // calls. The cancelled timer has the shortest timeout and could otherwise run before it is
  // cancelled.
  loop->runAction([&] {
    // Both deadlines from one reading, so that a late block cannot swap them;
    // armed against the order in which they fall.
    const UInt64 now = clock.now();
    second->wakeAtTime(now + 4000000);
    cancelled->setTimeout(1000000);
    first->wakeAtTime(now + 2000000);
    cancelled->cancelTimeout();
  });
  ASSERT_TRUE(log->waitFor(2));

  std::vector<Firing> firings = log->firings();
  ASSERT_EQ(firings.size(), 2u);
  EXPECT_EQ(firings[0].timer, 2);
  EXPECT_EQ(firings[1].timer, 0);
  // start was read before the deadlines were computed, so these are lower bounds that hold however
  // late the thread runs.
  EXPECT_GE(firings[0].now, start + 2000000);
  EXPECT_GE(firings[1].now, start + 4000000);
  EXPECT_NE(firings[0].thread, std::this_thread::get_id());
  loop->release();
  log->release();
}

}  // namespace
}  // namespace iokit
