/*
 * Delivers painted frames either from a thread of its own or from a pacer's Step(). The
 * constructor picks the mode by whether a pacer was given, and the destructor undoes the same
 * choice. Both modes meet in DeliverNext(), which numbers the frames.
 */
#include "platform/avcapture/paced_stream.h"

#include <algorithm>
#include <chrono>

#include "base/platform_thread.h"

namespace avcapture {

void ManualPacer::Step() {
  // Held during delivery, so a stream cannot vanish midway; callbacks must not create or destroy
  // streams of this pacer, which would take the same lock.
  std::lock_guard<std::mutex> lock(mutex_);
  for (PacedStream* stream : streams_)
    stream->DeliverNext();
}

PacedStream::PacedStream(FormatDescription format,
                         Painter painter,
                         FrameCallback on_frame,
                         double frames_per_second,
                         ManualPacer* pacer)
    : format_(format),
      painter_(std::move(painter)),
      on_frame_(std::move(on_frame)),
      pacer_(pacer) {
  if (pacer_) {
    std::lock_guard<std::mutex> lock(pacer_->mutex_);
    pacer_->streams_.push_back(this);
  } else {
    thread_ = std::thread(&PacedStream::Run, this, frames_per_second);
  }
}

PacedStream::~PacedStream() {
  if (pacer_) {
    std::lock_guard<std::mutex> lock(pacer_->mutex_);
    auto& streams = pacer_->streams_;
    streams.erase(std::find(streams.begin(), streams.end(), this));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the thread cannot miss the wake-up between testing the flag and
    // going to sleep.
    stopping_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
}

void PacedStream::DeliverNext() {
  // The index needs no lock of its own: one thread, or the pacer's mutex, serialises the calls.
  on_frame_(painter_(next_index_++));
}

void PacedStream::Run(double frames_per_second) {
  PlatformThread::SetName("CameraStream");
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / std::max(frames_per_second, 1.0)));
  auto next = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  // The first deadline has already passed, so frame 0 comes at once. The flag is tested before
  // sleeping, so a stop requested during delivery is seen here.
  while (!stop_cv_.wait_until(lock, next, [this] { return stopping_; })) {
    lock.unlock();
    DeliverNext();
    lock.lock();
    // A camera that fell behind skips the frames it missed rather than
    // delivering them in a burst.
    next = std::max(next + interval, Clock::now());
  }
}

}  // namespace avcapture
