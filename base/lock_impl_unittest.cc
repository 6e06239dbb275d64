/*
 * Checks that a held lock refuses further attempts and that it protects a shared counter from
 * concurrent updates.
 */
#include "base/lock_impl.h"

#include <gtest/gtest.h>

#include "base/test/thread_test_util.h"

namespace {

TEST(LockImplTest, TryFailsWhileHeld) {
  LockImpl lock;
  ASSERT_TRUE(lock.Try());
  // Not recursive: the holder itself cannot take it again.
  EXPECT_FALSE(lock.Try());
  // Starts true so that the check below passes only if the other thread ran and was refused.
  bool other_thread_got_it = true;
  ASSERT_TRUE(base::test::RunOnThreads(
      1, [&](int) { other_thread_got_it = lock.Try(); }));
  EXPECT_FALSE(other_thread_got_it);
  lock.Unlock();
  EXPECT_TRUE(lock.Try());
  lock.Unlock();
}

TEST(LockImplTest, SerialisesThreads) {
  constexpr int kThreads = 8;
  constexpr int kIncrements = 10000;
  LockImpl lock;
  int counter = 0;
  ASSERT_TRUE(base::test::RunOnThreads(kThreads, [&](int) {
    for (int i = 0; i < kIncrements; ++i) {
      lock.Lock();
      // Not atomic, so unserialised threads could lose increments and miss 80000.
      ++counter;
      lock.Unlock();
    }
  }));
  EXPECT_EQ(kThreads * kIncrements, counter);
}

}  // namespace
