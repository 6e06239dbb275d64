// The frame clock of the cameras that paint their pictures (synthetic and
// image-file): a stream that asks its painter for frame 0, 1, 2... either
// at a fixed rate on a thread of its own, or whenever a test steps the
// ManualPacer it was given.
#ifndef PLATFORM_AVCAPTURE_PACED_STREAM_H_
#define PLATFORM_AVCAPTURE_PACED_STREAM_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/avcapture/camera_backend.h"

namespace avcapture {

class PacedStream;

// Frames only when asked: Step() makes every stream opened with this pacer
// deliver its next frame on the calling thread. Any thread; it must outlive
// its streams.
class ManualPacer {
 public:
  void Step();

 private:
  friend class PacedStream;

  std::mutex mutex_;
  std::vector<PacedStream*> streams_;
};

class PacedStream : public CameraStream {
 public:
  // Gives frame `index`; runs where frames are delivered.
  using Painter =
      std::function<std::shared_ptr<const PixelBuffer>(uint64_t index)>;

  // With a null `pacer` frames come `frames_per_second` times a second.
  PacedStream(FormatDescription format,
              Painter painter,
              FrameCallback on_frame,
              double frames_per_second,
              ManualPacer* pacer);
  ~PacedStream() override;

  FormatDescription format() const override { return format_; }

 private:
  friend class ManualPacer;

  void DeliverNext();
  void Run(double frames_per_second);

  const FormatDescription format_;
  const Painter painter_;
  const FrameCallback on_frame_;
  ManualPacer* const pacer_;
  uint64_t next_index_ = 0;

  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_PACED_STREAM_H_
