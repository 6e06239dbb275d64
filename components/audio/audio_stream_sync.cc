#include "components/audio/audio_stream_sync.h"

#include <algorithm>

#include "components/audio/sample_time.h"

namespace component {

namespace {

// Both components' rings hold one channel of 16-bit frames.
uint32 FetchMono(AudioRingBuffer* ring,
                 void* buffer,
                 uint32 frames,
                 int64 time) {
  AudioBufferList_t list = {1, {{frames * 2, buffer}}};
  return ring->Fetch(&list, frames, time);
}

// Sample time over which the quickest transit is taken: long enough to see
// a quick packet through any jitter, short against clock drift.
constexpr double kQuickestWindow = 10e6;

bool OutOfReach(uint32 result) {
  return result == AudioRingBuffer::kEmptyRange ||
         result == AudioRingBuffer::kTooEarly ||
         result == AudioRingBuffer::kTooLate;
}

}  // namespace

bool ShouldDropPacket(const PacketDropPolicy& policy,
                      int left,
                      int64 age,
                      bool* drop_mode) {
  if (*drop_mode && left >= policy.leave_drop_mode_at) {
    if (left == policy.leave_drop_mode_at)
      *drop_mode = false;
    return true;
  }
  if (left >= policy.enter_drop_mode_at) {
    *drop_mode = true;
    return true;
  }
  return age > policy.max_age;
}

PlaybackCursor::PlaybackCursor(int64 delay, int64 max_lag)
    : delay_(delay), max_lag_(max_lag) {}

void PlaybackCursor::Render(AudioRingBuffer* ring,
                            void* buffer,
                            uint32 frames,
                            int64 sample_time) {
  int64 start;
  int64 end;
  if (ring->GetTimeBounds(&start, &end) != AudioRingBuffer::kOk)
    return;
  if (start == end) {
    Reset();
    return;
  }
  if (!locked_) {
    if (TimeDiff(end, start) < delay_)
      return;
    // The read position never goes back.
    const int64 candidate = TimeDiff(end, delay_);
    if (candidate < position_)
      return;
    position_ = candidate;
    device_time_ = sample_time;
    locked_ = true;
  }
  if (TimeDiff(end, position_) > max_lag_) {
    locked_ = false;
    return;
  }
  const int64 skipped = TimeDiff(sample_time, device_time_);
  if (skipped < 0) {
    Reset();
    return;
  }
  // Frames the device skipped are skipped in the ring too.
  position_ = TimeAdd(position_, skipped);
  const uint32 result = FetchMono(ring, buffer, frames, position_);
  if (OutOfReach(result)) {
    locked_ = false;
  } else if (result == AudioRingBuffer::kOk) {
    position_ = TimeAdd(position_, frames);
    device_time_ = TimeAdd(sample_time, frames);
  }
}

void PlaybackCursor::Reset() {
  position_ = 0;
  device_time_ = 0;
  locked_ = false;
}

CaptureCursor::CaptureCursor(uint32 block_frames, int64 max_lag)
    : block_frames_(block_frames), max_lag_(max_lag) {}

CaptureCursor::Result CaptureCursor::Read(AudioRingBuffer* ring,
                                          void* block,
                                          int64* block_time) {
  int64 start;
  int64 end;
  if (ring->GetTimeBounds(&start, &end) != AudioRingBuffer::kOk)
    return kWait;
  // The newest frame lies before what was read only when the recorder's
  // time started over: lock on to the new time at once.
  if (start == end || TimeDiff(end, position_) < 0)
    Unlock();
  if (start == end)
    return kWait;
  if (!locked_) {
    if (TimeDiff(end, start) < block_frames_)
      return kWait;
    const int64 candidate = TimeDiff(end, block_frames_);
    if (candidate < position_)
      return kWait;
    position_ = candidate;
    locked_ = true;
  }
  const int64 lag = TimeDiff(end, position_);
  if (lag > max_lag_) {
    Unlock();
    return kAgain;
  }
  if (lag < block_frames_)
    return kWait;
  const uint32 result = FetchMono(ring, block, block_frames_, position_);
  if (result != AudioRingBuffer::kOk) {
    // The position is kept: the lock is taken again from there on.
    if (OutOfReach(result))
      locked_ = false;
    return kAgain;
  }
  *block_time = position_;
  position_ = TimeAdd(position_, block_frames_);
  return kBlock;
}

void CaptureCursor::Unlock() {
  locked_ = false;
  position_ = 0;
}

LateSoundFilter::LateSoundFilter(int rate,
                                 int64 max_lateness,
                                 int64 relock_after)
    : microseconds_per_frame_(1e6 / rate),
      max_lateness_(static_cast<double>(max_lateness)),
      relock_after_(static_cast<double>(relock_after)) {}

bool LateSoundFilter::Keep(int64 timestamp, int64 received) {
  // In doubles: a peer's time stamp may be any number.
  const double sent = static_cast<double>(timestamp) * microseconds_per_frame_;
  const double reading = static_cast<double>(received);
  const double transit = reading - sent;
  if (locked_ &&
      transit > std::min(quickest_, previous_quickest_) + max_lateness_) {
    if (!late_) {
      late_ = true;
      late_received_ = reading;
      late_sent_ = sent;
    }
    if (reading - late_received_ < relock_after_ ||
        sent - late_sent_ < relock_after_) {
      return false;
    }
    locked_ = false;
  }
  late_ = false;
  if (!locked_ || sent - window_start_ >= kQuickestWindow) {
    previous_quickest_ = locked_ ? quickest_ : transit;
    quickest_ = transit;
    window_start_ = sent;
    locked_ = true;
  } else {
    quickest_ = std::min(quickest_, transit);
  }
  return true;
}

void LateSoundFilter::Reset() {
  locked_ = false;
  late_ = false;
}

}  // namespace component
