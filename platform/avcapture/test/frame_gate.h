// The frame side of a test's capture delegate: counts the frames handed to
// it and the queues they came on, can hold one in delivery until released,
// and numbers each delivery's return from `sequence`, so that a test can
// tell whether something else happened before or after it.
#ifndef PLATFORM_AVCAPTURE_TEST_FRAME_GATE_H_
#define PLATFORM_AVCAPTURE_TEST_FRAME_GATE_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avcapture/pixel_buffer.h"
#include "platform/avcapture/serial_queue.h"

namespace avcapture {
namespace test {

class FrameGate {
 public:
  // From the delegate's frame callback; returns when not held.
  void Pass(const SampleBuffer& sample) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++frames_;
    queues_.push_back(SerialQueue::CurrentLabel());
    last_format_ = sample.format_description();
    cv_.notify_all();
    cv_.wait(lock, [this] { return !hold_; });
    returned_at_ = ++sequence;
  }

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    cv_.notify_all();
  }
  void AwaitFrames(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return frames_ >= count; });
  }

  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<std::string> queues() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queues_;
  }
  FormatDescription last_format() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_format_;
  }
  // The number the last delivery took as it returned; 0 before.
  int returned_at() {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_at_;
  }

  std::atomic<int> sequence{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int frames_ = 0;
  bool hold_ = false;
  std::vector<std::string> queues_;
  FormatDescription last_format_;
  int returned_at_ = 0;
};

}  // namespace test
}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_TEST_FRAME_GATE_H_
