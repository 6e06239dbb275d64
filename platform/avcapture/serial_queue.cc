/*
 * One thread per queue takes items from a deque under a mutex and runs them in turn. A
 * thread-local pointer, set as that thread starts, tells running code which queue it is on.
 */
#include "platform/avcapture/serial_queue.h"

#include "base/logging.h"
#include "base/platform_thread.h"

namespace avcapture {

namespace {

thread_local const SerialQueue* current_queue = nullptr;

}  // namespace

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_(&SerialQueue::Run, this) {}

SerialQueue::~SerialQueue() {
  CHECK(!IsCurrent()) << "a serial queue destroyed on itself";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

void SerialQueue::Async(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_.push_back(std::move(work));
  }
  cv_.notify_one();
}

bool SerialQueue::IsCurrent() const {
  return current_queue == this;
}

std::string SerialQueue::CurrentLabel() {
  return current_queue ? current_queue->label_ : std::string();
}

void SerialQueue::Run() {
  PlatformThread::SetName(label_.c_str());
  current_queue = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Stopping alone does not end the loop: it returns only once work_ is empty, so items queued
    // before destruction still run.
    cv_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty())
      return;
    std::function<void()> work = std::move(work_.front());
    work_.pop_front();
    // Unlocked so that the item may call Async on this same queue.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace avcapture
