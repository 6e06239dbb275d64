/*
 * Wraps pthreads and Linux calls behind static functions. Both ways of starting a thread go
 * through one helper, which sets the attributes and hands the delegate pointer to a small entry
 * function that runs it on the new thread. The delegate is only borrowed, so it must outlive its
 * ThreadMain call.
 */
#include "base/platform_thread.h"

#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/logging.h"
#include "base/string_util.h"

namespace {

// Linux keeps thread names of at most 16 bytes with the terminating zero.
constexpr size_t kMaxThreadNameBytes = 15;

// pthread_create carries a bare void pointer. CreateThread passes it a Delegate pointer, so the
// cast back must name exactly that type.
void* ThreadFunc(void* closure) {
  static_cast<PlatformThread::Delegate*>(closure)->ThreadMain();
  return nullptr;
}

// The stack size a thread gets when its creator asks for 0: the soft stack
// limit when that is larger than the default, or 0 to keep the default.
size_t DefaultStackSize(const pthread_attr_t& attributes) {
  size_t default_size = 0;
  rlimit limit;
  // An unlimited soft limit gives no usable size, so it is treated like a failed query and the
  // pthread default stands.
  if (pthread_attr_getstacksize(&attributes, &default_size) != 0 ||
      getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return 0;
  }
  return std::max({default_size, static_cast<size_t>(8192),
                   static_cast<size_t>(limit.rlim_cur)});
}

bool CreateThread(size_t stack_size,
                  bool joinable,
                  PlatformThread::Delegate* delegate,
                  PlatformThreadHandle* thread_handle) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (!joinable)
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size == 0)
    stack_size = DefaultStackSize(attributes);
  if (stack_size != 0)
    pthread_attr_setstacksize(&attributes, stack_size);
  int result = pthread_create(thread_handle, &attributes, ThreadFunc, delegate);
  pthread_attr_destroy(&attributes);
  return result == 0;
}

}  // namespace

namespace base {
namespace internal {

timespec MillisecondsToTimespec(int duration_ms) {
  timespec interval;
  interval.tv_sec = duration_ms / 1000;
  // The remainder keeps this field below one second: 1500 ms gives 1 s and 500000000 ns.
  interval.tv_nsec = (duration_ms % 1000) * 1000000L;
  return interval;
}

}  // namespace internal
}  // namespace base

// static
PlatformThreadId PlatformThread::CurrentId() {
  return gettid();
}

// static
void PlatformThread::YieldCurrentThread() {
  sched_yield();
}

// static
void PlatformThread::Sleep(int duration_ms) {
  timespec remaining = base::internal::MillisecondsToTimespec(duration_ms);
  // When a signal interrupts it, nanosleep writes the unslept time back into its argument, so a
  // retry waits only for the rest. Any other error ends the loop.
  while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

// static
void PlatformThread::SetName(const char* name) {
  std::string shortened;
  // pthread_setname_np refuses a longer name outright instead of cutting it.
  TruncateUTF8ToByteSize(name, kMaxThreadNameBytes, &shortened);
  if (pthread_setname_np(pthread_self(), shortened.c_str()) != 0)
    LOG(ERROR) << "pthread_setname_np";
}

// static
bool PlatformThread::Create(size_t stack_size,
                            Delegate* delegate,
                            PlatformThreadHandle* thread_handle) {
  return CreateThread(stack_size, true, delegate, thread_handle);
}

// static
bool PlatformThread::CreateNonJoinable(size_t stack_size, Delegate* delegate) {
  PlatformThreadHandle unused;
  // pthread_create needs somewhere to store the handle, even for a detached thread.
  return CreateThread(stack_size, false, delegate, &unused);
}

// static
void PlatformThread::Join(PlatformThreadHandle thread_handle) {
  pthread_join(thread_handle, nullptr);
}
