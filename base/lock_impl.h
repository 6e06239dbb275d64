// LockImpl: a plain, non-recursive process mutex. The logging lock, the
// thread-safe queue and the media threads serialise their shared state with
// it. A thread that locks it twice blocks itself.
#ifndef BASE_LOCK_IMPL_H_
#define BASE_LOCK_IMPL_H_

#include <pthread.h>

class LockImpl {
 public:
  LockImpl();
  ~LockImpl();

  LockImpl(const LockImpl&) = delete;
  LockImpl& operator=(const LockImpl&) = delete;

  // True when the lock was free and is now held; false at once otherwise.
  bool Try();
  // Blocks until the lock is held.
  void Lock();
  void Unlock();

 private:
  pthread_mutex_t os_lock_;
};

#endif  // BASE_LOCK_IMPL_H_
