#include "platform/avcapture/video_data_output.h"

#include "base/logging.h"

namespace avcapture {

VideoDataOutput::~VideoDataOutput() {
  SetSampleBufferDelegate(nullptr, nullptr);
}

void VideoDataOutput::SetSampleBufferDelegate(
    SampleBufferDelegate* delegate,
    std::shared_ptr<SerialQueue> queue) {
  std::shared_ptr<SerialQueue> old_queue;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    CHECK(!queue_ || !queue_->IsCurrent())
        << "sample buffer delegate replaced on its own queue";
    delegate_ = delegate;
    old_queue = std::move(queue_);
    queue_ = std::move(queue);
    idle_cv_.wait(lock, [this] { return !in_flight_; });
  }
}

void VideoDataOutput::Offer(std::shared_ptr<const SampleBuffer> sample_buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!delegate_ || !queue_ || in_flight_)
    return;
  in_flight_ = true;
  queue_->Async([this, queue = queue_.get(),
                 sample_buffer = std::move(sample_buffer)]() mutable {
    Deliver(queue, std::move(sample_buffer));
  });
}

void VideoDataOutput::Deliver(
    const SerialQueue* queue,
    std::shared_ptr<const SampleBuffer> sample_buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A frame queued before the delegate changed goes to nobody.
  SampleBufferDelegate* delegate = queue_.get() == queue ? delegate_ : nullptr;
  if (delegate) {
    lock.unlock();
    delegate->DidOutputSampleBuffer(this, *sample_buffer);
    lock.lock();
  }
  in_flight_ = false;
  // Notified under the lock: the waiter may destroy the output as soon as
  // it can take the lock again.
  idle_cv_.notify_all();
}

}  // namespace avcapture
