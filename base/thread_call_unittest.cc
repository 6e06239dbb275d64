/*
 * Exercises ThreadCall with delegates built from lambdas, on one thread and across threads.
 * Perform() marks the call pending, and the delegate runs when the loop of the attached thread is
 * next pumped. The single-threaded tests pump that loop by hand through Pass(), so they can look
 * at the state before and after a run. The threaded tests perform from other threads and check
 * where the delegate ran. A delegate is declared before its ThreadCall and so outlives it.
 */
#include "base/thread_call.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "base/queue_threadsafe.h"
#include "base/test/thread_test_util.h"
#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace base {
namespace {

class FunctionCall : public ThreadCall::Delegate {
 public:
  explicit FunctionCall(std::function<void()> body) : body_(std::move(body)) {}
  void Perform() override { body_(); }

 private:
  std::function<void()> body_;
};

void Pass() {
  // With zero seconds the loop makes one pass and returns instead of waiting for work.
  cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, 0, false);
}

TEST(ThreadCallTest, RequestsBeforeARunGiveOneRun) {
  int runs = 0;
  // Starts true, so the later EXPECT_FALSE can pass only if the delegate ran and stored the
  // cleared flag.
  bool pending_in_run = true;
  ThreadCall* call_ptr = nullptr;
  FunctionCall delegate([&] {
    ++runs;
    pending_in_run = call_ptr->pending();
  });
  ThreadCall call(&delegate);
  call_ptr = &call;
  EXPECT_FALSE(call.pending());
  call.Perform();
  call.Perform();
  EXPECT_TRUE(call.pending());
  Pass();
  EXPECT_EQ(1, runs);
  // Cleared before the delegate ran.
  EXPECT_FALSE(pending_in_run);
  // A further pass shows that the second request was merged with the first and not queued behind
  // it.
  Pass();
  EXPECT_EQ(1, runs);
}

TEST(ThreadCallTest, RequestDuringTheRunGivesAnotherRun) {
  int runs = 0;
  ThreadCall* call_ptr = nullptr;
  FunctionCall delegate([&] {
    // The first run alone asks again; without the count the delegate would request a new run every
    // time.
    if (++runs == 1 && !call_ptr->pending())
      call_ptr->Perform();
  });
  ThreadCall call(&delegate);
  call_ptr = &call;
  call.Perform();
  Pass();
  Pass();
  EXPECT_EQ(2, runs);
}

TEST(ThreadCallTest, DetachedCallLogsAndDoesNothing) {
  int runs = 0;
  FunctionCall delegate([&] { ++runs; });
  ThreadCall call(&delegate);
  call.Perform();
  // The request just made is still pending here, so the zero runs below also prove that Detach()
  // dropped it.
  call.Detach();
  EXPECT_FALSE(call.pending());
  testing::internal::CaptureStderr();
  call.Perform();
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, logged.find("Check failed: source_. "));
  EXPECT_FALSE(call.pending());
  Pass();
  EXPECT_EQ(0, runs);

  call.Attach();
  call.Perform();
  Pass();
  EXPECT_EQ(1, runs);
}

TEST(ThreadCallTest, WithoutDelegateOnlyClearsPending) {
  ThreadCall call(nullptr);
  call.Perform();
  Pass();
  EXPECT_FALSE(call.pending());
}

// Threaded; also run under ThreadSanitizer.
TEST(ThreadCallThreadsTest, AttachedOnAnotherThreadRunsThere) {
  cf::RunLoop* owner_loop = nullptr;
  bool ran_there = false;
  FunctionCall delegate([&] {
    ran_there = cf::RunLoop::Current() == owner_loop;
    owner_loop->Stop();
  });
  ThreadCall call(&delegate);
  // The call starts out attached to the constructing thread, so it is released here before the
  // owner thread attaches it.
  call.Detach();
  std::atomic<bool> attached{false};
  std::atomic<bool> performed{false};
  std::thread owner([&] {
    owner_loop = cf::RunLoop::Current();
    call.Attach();
    attached = true;
    owner_loop->Run();
    // The delegate may stop the loop while the main thread is still inside Perform(), so Detach()
    // has to wait until that call has returned.
    while (!performed)
      std::this_thread::yield();
    // Before this thread's loop goes.
    call.Detach();
  });
  while (!attached)
    std::this_thread::yield();
  call.Perform();
  performed = true;
  owner.join();
  EXPECT_TRUE(ran_there);
}

TEST(ThreadCallThreadsTest, EveryItemFromEightWorkersArrivesOnTheOwner) {
  constexpr int kWorkers = 8;
  constexpr int kItems = 10000;
  ThreadSafeQueue<int> queue;
  const std::thread::id owner = std::this_thread::get_id();
  int received = 0;
  bool elsewhere = false;
  FunctionCall drain([&] {
    elsewhere |= std::this_thread::get_id() != owner;
    int* item;
    // Several pushes can share one run, so the delegate empties the queue instead of taking one
    // item.
    while (queue.pop(&item)) {
      delete item;
      ++received;
    }
  });
  ThreadCall call(&drain);
  // RunOnThreads() blocks until its workers finish, so it gets a thread of its own while this one
  // pumps the loop.
  std::thread workers([&] {
    test::RunOnThreads(kWorkers, [&](int worker) {
      for (int i = 0; i < kItems; ++i) {
        // The push must precede the pending() check. If the call is pending, its run is still to
        // come and will find the item; checked first, the flag could clear in between and strand
        // the item.
        queue.push(new int(worker * kItems + i));
        if (!call.pending())
          call.Perform();
      }
    });
  });
  EXPECT_TRUE(cf::RunUntil(
      cf::RunLoop::Current(), [&] { return received == kWorkers * kItems; },
      60));
  workers.join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace base
