// base::ThreadSafeQueue: a first-in first-out queue of object pointers under
// a lock, through which worker threads and the main run loop hand owned
// objects to each other. A pushed object belongs to whoever pops it; objects
// still queued when the queue is destroyed are deleted with it. Every
// operation may be called on any thread.
#ifndef BASE_QUEUE_THREADSAFE_H_
#define BASE_QUEUE_THREADSAFE_H_

#include <deque>

#include "base/lock_impl.h"

namespace base {

template <typename T>
class ThreadSafeQueue {
 public:
  ThreadSafeQueue() = default;
  virtual ~ThreadSafeQueue() {
    for (T* item : queue_)
      delete item;
  }

  ThreadSafeQueue(const ThreadSafeQueue&) = delete;
  ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;

  // Appends item at the back and takes it over; a null item is ignored.
  void push(T* item) {
    if (!item)
      return;
    lock_.Lock();
    queue_.push_back(item);
    lock_.Unlock();
  }

  // Moves the front item to *item and returns true; returns false and leaves
  // *item untouched when the queue is empty or item is null.
  bool pop(T** item) {
    if (!item)
      return false;
    lock_.Lock();
    bool found = !queue_.empty();
    if (found) {
      *item = queue_.front();
      queue_.pop_front();
    }
    lock_.Unlock();
    return found;
  }

  // The number of queued items; another thread may change it at once, so a
  // consumer tests the result of pop rather than this count.
  int count() {
    lock_.Lock();
    int size = static_cast<int>(queue_.size());
    lock_.Unlock();
    return size;
  }

 private:
  std::deque<T*> queue_;
  LockImpl lock_;
};

}  // namespace base

#endif  // BASE_QUEUE_THREADSAFE_H_
