/*
 * Exercises PlatformThread with real threads and checks what the kernel and pthreads report from
 * inside them. The worker lambdas write to locals of the test by reference, so a test waits for
 * its worker, by Join or through a future, before it reads the result. The sleep arithmetic is
 * checked on the computed interval, which keeps the test independent of timing.
 */
#include "base/platform_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <string>

#include "base/test/thread_test_util.h"

namespace {

using base::test::FunctionDelegate;

TEST(PlatformThreadTest, CreateRunsDelegateOnItsOwnThread) {
  PlatformThreadId worker_id = 0;
  FunctionDelegate delegate([&] { worker_id = PlatformThread::CurrentId(); });
  PlatformThreadHandle handle;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  // Join also orders the worker's write to worker_id before the reads below.
  PlatformThread::Join(handle);
  EXPECT_EQ(gettid(), PlatformThread::CurrentId());
  EXPECT_NE(0, worker_id);
  EXPECT_NE(PlatformThread::CurrentId(), worker_id);
}

TEST(PlatformThreadTest, CreateNonJoinableRunsDelegate) {
  std::promise<PlatformThreadId> ran;
  FunctionDelegate delegate(
      [&] { ran.set_value(PlatformThread::CurrentId()); });
  ASSERT_TRUE(PlatformThread::CreateNonJoinable(0, &delegate));
  // A detached thread cannot be joined, so get() is what waits for the delegate to run.
  EXPECT_NE(PlatformThread::CurrentId(), ran.get_future().get());
}

TEST(PlatformThreadTest, SetNameKeepsWhole15BytePrefix) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"AudioDecoder", "AudioDecoder"},
      {"exactly15bytes_", "exactly15bytes_"},
      {std::string(100, 'n'), std::string(15, 'n')},
      // U+00E9 takes bytes 15 and 16, so the cut falls before it.
      {"abcdefghijklmn\xC3\xA9z", "abcdefghijklmn"},
      // U+20AC takes bytes 14 to 16.
      {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The starting text tells a name that was really set to empty from one that was never read
    // back.
    char read_back[64] = "unset";
    FunctionDelegate delegate([&] {
      PlatformThread::SetName(c.name.c_str());
      // The name is read on the worker itself, because it belongs to that thread and is gone once
      // the thread ends.
      pthread_getname_np(pthread_self(), read_back, sizeof(read_back));
    });
    PlatformThreadHandle handle;
    ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
    PlatformThread::Join(handle);
    EXPECT_EQ(c.expected, read_back) << c.name;
  }
}

// Reports the stack size a running thread really has, or 0 when it could not be started.
// pthread_getattr_np fills the attributes from the live thread, so the query has to run inside the
// delegate.
size_t StackSizeOfNewThread(size_t requested) {
  size_t stack_size = 0;
  FunctionDelegate delegate([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  PlatformThreadHandle handle;
  if (!PlatformThread::Create(requested, &delegate, &handle))
    return 0;
  PlatformThread::Join(handle);
  return stack_size;
}

TEST(PlatformThreadTest, StackSizeFollowsSoftLimit) {
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &saved));
  // A soft limit cannot exceed the hard one, and one case needs an unlimited soft limit.
  if (saved.rlim_max != RLIM_INFINITY)
    GTEST_SKIP() << "the hard stack limit does not allow these soft limits";
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t system_default = 0;
  pthread_attr_getstacksize(&attributes, &system_default);
  pthread_attr_destroy(&attributes);

  constexpr size_t k64MiB = 64 << 20;
  constexpr size_t k1MiB = 1 << 20;
  // With a 64 MiB soft limit a request of 0 gets 64 MiB, while an explicit 1 MiB is honoured as it
  // is.
  struct Case {
    rlim_t soft_limit;
    size_t requested;
    size_t expected;
  } cases[] = {
      {k64MiB, 0, k64MiB},
      {RLIM_INFINITY, 0, system_default},
      {k64MiB, k1MiB, k1MiB},
  };
  for (const Case& c : cases) {
    // Starting from the saved value leaves the hard limit alone, so the soft limit can be raised
    // again later.
    rlimit limit = saved;
    limit.rlim_cur = c.soft_limit;
    ASSERT_EQ(0, setrlimit(RLIMIT_STACK, &limit));
    EXPECT_EQ(c.expected, StackSizeOfNewThread(c.requested))
        << "soft limit " << c.soft_limit << ", requested " << c.requested;
  }
  // The limit belongs to the whole process, so later tests would otherwise inherit the last case's
  // value.
  setrlimit(RLIMIT_STACK, &saved);
}

TEST(PlatformThreadTest, SleepInterval) {
  struct Case {
    int ms;
    time_t seconds;
    long nanoseconds;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 1000000},
      {999, 0, 999000000},
      {1500, 1, 500000000},
  };
  for (const Case& c : cases) {
    timespec interval = base::internal::MillisecondsToTimespec(c.ms);
    EXPECT_EQ(c.seconds, interval.tv_sec) << c.ms;
    EXPECT_EQ(c.nanoseconds, interval.tv_nsec) << c.ms;
  }
  PlatformThread::Sleep(0);
}

}  // namespace
