/*
 * Compares TimeTicks::Now() with direct readings of CLOCK_MONOTONIC and checks that it does not
 * run backwards on concurrent threads.
 */
#include "base/time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "base/test/thread_test_util.h"

namespace {

// Drops the nanosecond remainder as Now() does: 2 s and 1999 ns give 2000001.
int64 RawMonotonicMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

TEST(TimeTicksTest, CountsMicrosecondsOfTheMonotonicClock) {
  // The two raw readings bracket Now(); equality is allowed because they may fall in the same
  // microsecond.
  int64 before = RawMonotonicMicroseconds();
  int64 now = base::TimeTicks::Now().microseconds();
  int64 after = RawMonotonicMicroseconds();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(TimeTicksTest, NeverDecreasesOnAnyOfFourThreads) {
  const int kThreads = 4;
  const int kReads = 100000;
  int64 start = base::TimeTicks::Now().microseconds();
  // Each thread writes just its own element, so the counters need no lock.
  std::vector<int> decreases(kThreads, 0);
  std::vector<int64> firsts(kThreads, 0);
  ASSERT_TRUE(base::test::RunOnThreads(kThreads, [&](int thread) {
    int64 last = base::TimeTicks::Now().microseconds();
    firsts[thread] = last;
    for (int i = 0; i < kReads; ++i) {
      int64 now = base::TimeTicks::Now().microseconds();
      if (now < last)
        ++decreases[thread];
      last = now;
    }
  }));
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(0, decreases[thread]) << thread;
    EXPECT_LE(start, firsts[thread]) << thread;
  }
}

}  // namespace
