/*
 * Exercises the loop's ordering and threading rules with real descriptors and threads. The fixture
 * puts the test thread's loop on a manual clock, so its tests advance time by hand, run single
 * passes that do not wait, and compare a log string or a counter with what those passes should
 * have run. The threaded tests run on the system clock and let stops, posts and signals race with
 * the run. Tests on one thread share its loop, so work left queued by one would show up in the
 * next.
 */
#include "platform/cf/run_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cf/run_loop_timer.h"

namespace cf {
namespace {

using RunResult = RunLoop::RunResult;

// The zero timeout makes this a question, not a wait. A hang-up or error also counts, as poll
// reports those unasked.
bool Readable(int fd) {
  pollfd entry = {fd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

// The test thread's loop on a manual clock.
class RunLoopTest : public testing::Test {
 protected:
  void SetUp() override { loop_->SetClock(&clock_); }
  // The loop belongs to the thread and outlives the fixture, while clock_ dies with it, so the
  // loop must let go of it here.
  void TearDown() override { loop_->SetClock(nullptr); }

  // One pass that does not wait; true when it ran a callback.
  bool Pass(const Mode& mode = kDefaultMode) {
    return loop_->RunInMode(mode, 0, true) == RunResult::kHandledSource;
  }
  // The caller must keep the result, since destroying the timer invalidates it, and `log` must
  // outlive it. The timer starts in kDefaultMode only; an interval of 0 makes it one-shot.
  std::unique_ptr<RunLoopTimer> Timer(double at,
                                      std::string* log,
                                      const std::string& name,
                                      double interval = 0) {
    auto timer = std::make_unique<RunLoopTimer>(
        loop_, Seconds(at), Seconds(interval), [log, name] { *log += name; });
    timer->Add({kDefaultMode});
    return timer;
  }

  RunLoop* const loop_ = RunLoop::Current();
  ManualClock clock_;
};

TEST_F(RunLoopTest, TimersFireByDateThenCreation) {
  std::string log;
  auto a = Timer(2, &log, "a");
  auto b = Timer(1, &log, "b");
  auto c = Timer(1, &log, "c");
  auto d = Timer(3, &log, "d");
  auto late = Timer(3.5, &log, "x");
  EXPECT_FALSE(Pass());
  // At 3 s four timers are due: b and c, both dated 1 s, go in order of creation, then a at 2 s
  // and d at exactly 3 s. The one at 3.5 s stays pending, so the second pass runs nothing.
  clock_.Advance(Seconds(3));
  EXPECT_TRUE(Pass());
  EXPECT_EQ("bcad", log);
  EXPECT_FALSE(a->valid());
  EXPECT_TRUE(late->valid());
  EXPECT_FALSE(Pass());
}

TEST_F(RunLoopTest, RepeatingTimerMovesOnByWholeIntervals) {
  std::string log;
  auto timer = Timer(1, &log, "t", 1);
  clock_.Advance(Seconds(1));
  Pass();
  EXPECT_EQ(Seconds(2), timer->fire_date());
  // Missed firings are not made up.
  clock_.Advance(Seconds(2.5));
  // The present is 3.5 s and the date was 2 s, so the dates 2 and 3 give one firing and the next
  // date is 4 s.
  Pass();
  EXPECT_EQ("tt", log);
  EXPECT_EQ(Seconds(4), timer->fire_date());
  // Tenths add up exactly on the clock.
  for (int i = 0; i < 5; ++i) {
    // Five steps of 0.1 s take the clock from 3.5 s to 4 s. The third firing comes only if the sum
    // reaches 4 s with no rounding loss.
    clock_.Advance(Seconds(0.1));
    Pass();
  }
  EXPECT_EQ("ttt", log);
}

TEST_F(RunLoopTest, InvalidateRemoveAndSetFireDate) {
  std::string log;
  auto invalid = Timer(1, &log, "i");
  invalid->Invalidate();
  auto removed = Timer(1, &log, "r");
  removed->Remove({kDefaultMode});
  auto moved = Timer(5, &log, "m");
  moved->SetFireDate(Seconds(1));
  clock_.Advance(Seconds(1));
  Pass();
  EXPECT_EQ("m", log);
  // Removal left the timer valid with its date of 1 s, which has come by now, so adding it back
  // makes it due on the next pass.
  removed->Add({kDefaultMode});
  Pass();
  EXPECT_EQ("mr", log);
}

TEST_F(RunLoopTest, TimerMayDestroyItselfAndItsWorkWaitsForALaterPass) {
  std::string log;
  std::unique_ptr<RunLoopTimer> self;
  std::unique_ptr<RunLoopTimer> made;
  self = std::make_unique<RunLoopTimer>(loop_, Seconds(1), Seconds(1), [&] {
    log += "s";
    // This destroys the closure's owner while the closure runs; the copy of the callback that Fire
    // holds keeps the captures usable for the lines below.
    self.reset();
    // Due at once, but made during this pass.
    made = Timer(0, &log, "m");
  });
  self->Add({kDefaultMode});
  clock_.Advance(Seconds(1));
  Pass();
  EXPECT_EQ("s", log);
  EXPECT_FALSE(self);
  // The new timer's date of 0 s was already past, but it was scheduled in the pass that fired the
  // first one, so it had to wait for this one.
  Pass();
  EXPECT_EQ("sm", log);
}

TEST_F(RunLoopTest, SourceSignalsCoalesce) {
  int performs = 0;
  RunLoopSource* source_ptr = nullptr;
  RunLoopSource source(loop_, [&] {
    ++performs;
    // Cleared before the perform: this one counts for a later pass.
    if (performs == 1)
      source_ptr->Signal();
  });
  source_ptr = &source;
  source.Signal();  // In no mode yet: waits to be added.
  EXPECT_FALSE(Pass());
  // Adding the mode queues the source because of the earlier signal. The second Add and the second
  // Signal find it queued already, so a single perform answers both signals.
  source.Add({kCommonModes});
  source.Add({kCommonModes});
  source.Signal();
  EXPECT_TRUE(Pass());
  EXPECT_EQ(1, performs);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(2, performs);
  EXPECT_FALSE(Pass());
  source.Signal();
  // Leaving its last mode takes the source off the loop's queue, so the signal just sent is not
  // performed on the next pass.
  source.Remove({kCommonModes});
  EXPECT_FALSE(Pass());
  EXPECT_EQ(2, performs);
}

TEST_F(RunLoopTest, NestedRunServesCommonModesOnly) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK));
  std::string log;
  auto common_timer = Timer(1, &log, "T");
  // The helper has already put this timer in kDefaultMode; the common set makes it eligible in the
  // modal run as well.
  common_timer->Add({kCommonModes});
  auto default_timer = Timer(1, &log, "t");
  int default_reads = 0;
  FdWatch default_watch(loop_, pipe_fds[0], [&](uint32_t) { ++default_reads; });
  default_watch.SetEvents(FdWatch::kReadable);
  default_watch.Add({kDefaultMode});
  bool busy_while_modal = true;
  RunLoopSource common_source(loop_, [&] {
    log += "S";
    // Sampled inside the modal pass, while the unread byte still makes the default-only watch's
    // pipe readable.
    busy_while_modal = Readable(loop_->descriptor());
  });
  common_source.Add({kCommonModes});
  RunLoopSource default_source(loop_, [&] { log += "s"; });
  default_source.Add({kDefaultMode});

  // Stands in for a modal dialog: it makes work ready for both sets of modes, then runs a nested
  // pass from inside its own perform. That pass is a later one than the pass that queued the
  // signals, so it may perform them.
  RunLoopSource dialog(loop_, [&] {
    common_source.Signal();
    default_source.Signal();
    ASSERT_EQ(1, write(pipe_fds[1], "x", 1));
    clock_.Advance(Seconds(1));
    loop_->RunInMode(kModalMode, 0, false);
  });
  dialog.Add({kDefaultMode});
  dialog.Signal();
  EXPECT_TRUE(Pass());
  // Timers fire before sources within a pass, hence T before S. The default-only timer, source and
  // watch keep their work for the next pass in kDefaultMode.
  EXPECT_EQ("TS", log);
  EXPECT_EQ(0, default_reads);
  // The ready default-only watch left the loop's descriptor quiet, so that
  // the modal run could sleep.
  EXPECT_FALSE(busy_while_modal);

  Pass();
  EXPECT_EQ("TSts", log);
  EXPECT_EQ(1, default_reads);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(RunLoopTest, PerformAfterDelayAndCancel) {
  std::string log;
  // Only the addresses are used, as keys for cancelling, so the values need not be set.
  int target_a, target_b;
  loop_->PerformAfterDelay(&target_a, Seconds(0), {kDefaultMode},
                           [&] { log += "a0"; });
  loop_->PerformAfterDelay(&target_b, Seconds(2), {kDefaultMode},
                           [&] { log += "b2"; });
  loop_->PerformAfterDelay(&target_a, Seconds(2), {kDefaultMode},
                           [&] { log += "a2"; });
  Pass();
  EXPECT_EQ("a0", log);
  // Drops a2 and leaves b2, which is due at the same time for another target.
  loop_->CancelPerforms(&target_a);
  clock_.Advance(Seconds(2));
  Pass();
  EXPECT_EQ("a0b2", log);
}

TEST_F(RunLoopTest, PostsRunOnALaterPassOnTheLoopThread) {
  std::string log;
  loop_->PostAndWait([&] { log += "now"; });
  EXPECT_EQ("now", log);
  loop_->Post([&] { log += "+late"; }, {kDefaultMode});
  EXPECT_EQ("now", log);
  // The post was made for kDefaultMode alone, so a pass in another mode must leave it queued and
  // not discard it.
  Pass(kModalMode);
  EXPECT_EQ("now", log);
  Pass();
  EXPECT_EQ("now+late", log);
}

TEST_F(RunLoopTest, StopOnTheLoopThreadEndsTheRun) {
  RunLoopSource source(loop_, [&] { loop_->Stop(); });
  source.Add({kDefaultMode});
  source.Signal();
  // The limit is over 300 years, so only the source's Stop can end this run.
  EXPECT_EQ(RunResult::kStopped, loop_->RunInMode(kDefaultMode, 1e10, false));
}

TEST_F(RunLoopTest, LevelWatchReportsWhileReady) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK));
  ASSERT_EQ(1, write(pipe_fds[1], "x", 1));
  std::vector<uint32_t> reports;
  auto watch = std::make_unique<FdWatch>(
      loop_, pipe_fds[0], [&](uint32_t events) { reports.push_back(events); });
  watch->Add({kDefaultMode});
  EXPECT_FALSE(Pass());  // Asks for nothing yet.
  watch->SetEvents(FdWatch::kReadable);
  EXPECT_TRUE(Pass());
  // The byte is still unread, so the same readiness is reported a second time.
  EXPECT_TRUE(Pass());
  char byte;
  ASSERT_EQ(1, read(pipe_fds[0], &byte, 1));
  EXPECT_FALSE(Pass());
  // Closing the only write end brings a hang-up, which is reported although only kReadable was
  // asked for.
  close(pipe_fds[1]);
  EXPECT_TRUE(Pass());
  EXPECT_EQ((std::vector<uint32_t>{FdWatch::kReadable, FdWatch::kReadable,
                                   FdWatch::kHangUp}),
            reports);
  watch.reset();
  close(pipe_fds[0]);
}

TEST_F(RunLoopTest, NextDeadlineForADrivingLoop) {
  EXPECT_EQ(std::nullopt, loop_->NextDeadline(kDefaultMode));
  std::string log;
  auto timer = Timer(4, &log, "t");
  EXPECT_EQ(Seconds(4), loop_->NextDeadline(kDefaultMode));
  EXPECT_EQ(std::nullopt, loop_->NextDeadline(kModalMode));
  // Waiting work counts as due now, ahead of the timer at 4 s. The pass at the end runs the post,
  // so that it does not stay in the shared loop.
  loop_->Post([] {});
  EXPECT_EQ(loop_->Now(), loop_->NextDeadline(kDefaultMode));
  Pass();
}

// Threaded; also run under ThreadSanitizer.
TEST(RunLoopThreadsTest, StopFromAnotherThreadEndsRun) {
  RunLoop* loop = RunLoop::Current();
  // The stop may come before or during the run; the test must end in both orders, as an early stop
  // is kept for the next run.
  std::thread stopper([loop] { loop->Stop(); });
  loop->Run();
  stopper.join();
}

// The loop's thread ends, and its loop is destroyed, as soon as the run
// sees what another thread did; that thread's call must not touch the loop
// afterwards. The run spins on a source that signals itself, so it notices
// the stop without waiting for the wake-up.
TEST(RunLoopThreadsTest, LoopMayEndWhileAnotherThreadWakesIt) {
  const struct {
    const char* name;
    void (*end)(RunLoop* loop);
  } kCases[] = {
      {"stop", [](RunLoop* loop) { loop->Stop(); }},
      {"post that stops",
       [](RunLoop* loop) { loop->Post([loop] { loop->Stop(); }); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 100; ++i) {
      std::atomic<RunLoop*> started{nullptr};
      std::thread runner([&] {
        RunLoop* loop = RunLoop::Current();
        std::unique_ptr<RunLoopSource> busy;
        // Declared before it is assigned because the callback names the source itself. Being a
        // local, it is destroyed before the thread's loop.
        busy = std::make_unique<RunLoopSource>(loop, [&] { busy->Signal(); });
        busy->Add({kCommonModes});
        busy->Signal();
        // Published only once the source is set up. The other thread may then act before Run has
        // begun, which is one of the orders the rounds try out.
        started = loop;
        loop->Run();
      });
      while (!started)
        std::this_thread::yield();
      c.end(started);
      runner.join();
    }
  }
}

TEST(RunLoopThreadsTest, PostAndWaitFromAnotherThread) {
  RunLoop* loop = RunLoop::Current();
  std::thread::id ran_on;
  std::thread poster([&] {
    loop->PostAndWait([&] { ran_on = std::this_thread::get_id(); });
    // Reached only after the posted function has run; without it the run below would not return.
    loop->Stop();
  });
  loop->Run();
  poster.join();
  EXPECT_EQ(std::this_thread::get_id(), ran_on);
}

TEST(RunLoopThreadsTest, SignalsFromEightThreadsArePerformedOncePerPass) {
  constexpr int kThreads = 8;
  constexpr int kSignals = 2000;
  RunLoop* loop = RunLoop::Current();
  std::atomic<int> sent{0};
  // Plain variables suffice here: the perform runs on this thread, inside the runs below, and the
  // other threads touch only `sent` and the source.
  int seen = 0;
  uint64_t last_pass = 0;
  bool twice_in_a_pass = false;
  RunLoopSource source(loop, [&] {
    twice_in_a_pass |= loop->pass_count() == last_pass;
    last_pass = loop->pass_count();
    seen = sent.load();
  });
  source.Add({kCommonModes});
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kSignals; ++j) {
        // Counted before signalling, so the perform that answers a signal reads a count that
        // includes it. In the opposite order the last perform could read less than 16000 and the
        // loop below would not finish.
        sent.fetch_add(1);
        source.Signal();
      }
    });
  }
  // Each perform reads the count after the signals it answers; the last one
  // must see them all.
  while (seen < kThreads * kSignals)
    loop->RunInMode(kDefaultMode, 10, true);
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_FALSE(twice_in_a_pass);
  EXPECT_EQ(kThreads * kSignals, seen);
}

TEST(RunLoopThreadsTest, EachThreadHasItsOwnLoop) {
  RunLoop* other = nullptr;
  std::thread thread([&] {
    other = RunLoop::Current();
    EXPECT_EQ(other, RunLoop::Current());
  });
  thread.join();
  // The other loop ended with its thread, so the pointer is only compared, not followed.
  EXPECT_NE(RunLoop::Current(), other);
  EXPECT_EQ(RunLoop::Main(), RunLoop::Current());
}

}  // namespace
}  // namespace cf
