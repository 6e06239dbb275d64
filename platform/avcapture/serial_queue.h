// A named serial queue: work handed to it runs one item at a time, in
// order, on a thread of its own named after the queue. The capture layer
// delivers frames on one; its owner makes it and hands it to the video
// data output, which keeps it.
#ifndef PLATFORM_AVCAPTURE_SERIAL_QUEUE_H_
#define PLATFORM_AVCAPTURE_SERIAL_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace avcapture {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs what is queued, then ends the thread. Not from the queue itself.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Any thread.
  void Async(std::function<void()> work);

  // Whether the calling thread is this queue's.
  bool IsCurrent() const;

  // The label of the queue whose work runs on the calling thread; empty on
  // any other thread.
  static std::string CurrentLabel();

 private:
  void Run();

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_SERIAL_QUEUE_H_
