// Hands a running session's frames to a delegate on a serial queue. Late
// frames are discarded: while one frame is queued or in delivery every
// newer one is dropped, so at most one is ever in flight and nothing piles
// up behind a slow delegate. Set-up on the main thread; frames arrive on
// the queue.
#ifndef PLATFORM_AVCAPTURE_VIDEO_DATA_OUTPUT_H_
#define PLATFORM_AVCAPTURE_VIDEO_DATA_OUTPUT_H_

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/avcapture/pixel_buffer.h"
#include "platform/avcapture/serial_queue.h"

namespace avcapture {

class VideoDataOutput;

class SampleBufferDelegate {
 public:
  // On the delegate's queue, one frame at a time.
  virtual void DidOutputSampleBuffer(VideoDataOutput* output,
                                     const SampleBuffer& sample_buffer) = 0;

 protected:
  virtual ~SampleBufferDelegate() = default;
};

class VideoDataOutput {
 public:
  VideoDataOutput() = default;
  // As SetSampleBufferDelegate(nullptr, nullptr).
  ~VideoDataOutput();
  VideoDataOutput(const VideoDataOutput&) = delete;
  VideoDataOutput& operator=(const VideoDataOutput&) = delete;

  // Frames go to `delegate` on `queue`; the output keeps the queue. Returns
  // once a frame in delivery to the previous delegate has been handled, so
  // the caller may then destroy that delegate. Not on the queue itself.
  void SetSampleBufferDelegate(SampleBufferDelegate* delegate,
                               std::shared_ptr<SerialQueue> queue);

 private:
  friend class CaptureSession;

  // The session's camera thread.
  void Offer(std::shared_ptr<const SampleBuffer> sample_buffer);
  // On the queue.
  void Deliver(const SerialQueue* queue,
               std::shared_ptr<const SampleBuffer> sample_buffer);

  std::mutex mutex_;
  std::condition_variable idle_cv_;
  SampleBufferDelegate* delegate_ = nullptr;
  std::shared_ptr<SerialQueue> queue_;
  bool in_flight_ = false;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_VIDEO_DATA_OUTPUT_H_
