/*
 * Checks the queue's order, its ownership of items and its behaviour when several threads push
 * while one pops. The first two tests run on a single thread, so their counts are exact. The last
 * gives every item a distinct number and tallies arrivals, so a lost or doubled item shows as a
 * tally other than 1.
 */
#include "base/queue_threadsafe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/test/thread_test_util.h"

namespace base {
namespace {

TEST(ThreadSafeQueueTest, FirstInFirstOut) {
  ThreadSafeQueue<int> queue;
  queue.push(nullptr);
  EXPECT_EQ(0, queue.count());

  // A null start value could not show whether a failed pop wrote null, so out starts at a real
  // address.
  int sentinel = 0;
  int* out = &sentinel;
  EXPECT_FALSE(queue.pop(&out));
  EXPECT_EQ(&sentinel, out);

  int* first = new int(1);
  queue.push(first);
  queue.push(new int(2));
  EXPECT_EQ(2, queue.count());
  EXPECT_FALSE(queue.pop(nullptr));
  EXPECT_EQ(2, queue.count());

  ASSERT_TRUE(queue.pop(&out));
  EXPECT_EQ(first, out);
  delete out;
  ASSERT_TRUE(queue.pop(&out));
  EXPECT_EQ(2, *out);
  delete out;
  EXPECT_FALSE(queue.pop(&out));
  EXPECT_EQ(0, queue.count());
}

struct Counted {
  explicit Counted(int* deleted) : deleted(deleted) {}
  ~Counted() { ++*deleted; }
  int* deleted;
};

TEST(ThreadSafeQueueTest, DeletesItemsLeftAtDestruction) {
  int deleted = 0;
  {
    ThreadSafeQueue<Counted> queue;
    queue.push(new Counted(&deleted));
    queue.push(new Counted(&deleted));
    // One item is popped and deleted here, so the queue's destructor must account for exactly the
    // second deletion.
    Counted* popped = nullptr;
    ASSERT_TRUE(queue.pop(&popped));
    delete popped;
    EXPECT_EQ(1, deleted);
  }
  EXPECT_EQ(2, deleted);
}

TEST(ThreadSafeQueueTest, EveryItemArrivesOnceAcrossThreads) {
  constexpr int kProducers = 4;
  constexpr int kItems = 5000;
  ThreadSafeQueue<int> queue;
  std::atomic<int> producers_done{0};
  std::vector<int> seen(kProducers * kItems, 0);
  // Indexes 0 to 3 produce and index 4 consumes. Item 7 of producer 2 carries 2 * 5000 + 7 =
  // 10007, a value no other producer uses.
  ASSERT_TRUE(test::RunOnThreads(kProducers + 1, [&](int index) {
    if (index < kProducers) {
      for (int i = 0; i < kItems; ++i)
        queue.push(new int(index * kItems + i));
      ++producers_done;
      return;
    }
    int* item = nullptr;
    for (;;) {
      // Read the flag before popping, so an empty pop after it means done.
      bool done = producers_done == kProducers;
      if (queue.pop(&item)) {
        // Only the single consumer writes seen, so its plain ints need no lock.
        ++seen[*item];
        delete item;
      } else if (done) {
        break;
      } else {
        PlatformThread::YieldCurrentThread();
      }
    }
  }));
  for (int count : seen)
    ASSERT_EQ(1, count);
}

}  // namespace
}  // namespace base
