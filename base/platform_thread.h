// PlatformThread: static functions that start, join, pause and name native
// threads. A thread runs a PlatformThread::Delegate, which the caller owns and
// keeps alive until the thread has been joined. The media components run
// their worker threads with it; every function may be called on any thread.
#ifndef BASE_PLATFORM_THREAD_H_
#define BASE_PLATFORM_THREAD_H_

#include <pthread.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

typedef pthread_t PlatformThreadHandle;
typedef pid_t PlatformThreadId;

class PlatformThread {
 public:
  // The body of a thread.
  class Delegate {
   public:
    virtual ~Delegate() {}
    virtual void ThreadMain() = 0;
  };

  PlatformThread() = delete;

  // The kernel's identifier of the calling thread.
  static PlatformThreadId CurrentId();

  static void YieldCurrentThread();

  // Sleeps for the given milliseconds, resuming after signal interruptions.
  static void Sleep(int duration_ms);

  // Names the calling thread. The kernel keeps at most 15 bytes, so a longer
  // name is cut there, never inside a UTF-8 sequence.
  static void SetName(const char* name);

  // Starts a joinable thread running delegate->ThreadMain(). A stack size of
  // 0 takes the larger of the default and the soft stack limit (when that
  // limit is not unlimited). False when the thread could not be started.
  static bool Create(size_t stack_size,
                     Delegate* delegate,
                     PlatformThreadHandle* thread_handle);

  // The same with a detached thread, which cannot be joined.
  static bool CreateNonJoinable(size_t stack_size, Delegate* delegate);

  // Waits for a thread made by Create to end.
  static void Join(PlatformThreadHandle thread_handle);
};

namespace base {
namespace internal {

// The interval nanosleep is asked for by PlatformThread::Sleep.
timespec MillisecondsToTimespec(int duration_ms);

}  // namespace internal
}  // namespace base

#endif  // BASE_PLATFORM_THREAD_H_
