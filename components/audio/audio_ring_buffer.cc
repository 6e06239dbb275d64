/*
 * Implements a ring in which a sample's time alone decides its place, so no read or write position
 * is kept. Store first withdraws the published range where old frames are about to be lost, then
 * zeroes a gap, copies the samples and publishes the new range last. Fetch takes one snapshot of
 * that range and splits its request into silence, stored frames and silence. The range lives in a
 * table of slots, and an atomic index names the one in force.
 */
#include "components/audio/audio_ring_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "components/audio/sample_time.h"

namespace component {

AudioRingBuffer::AudioRingBuffer() = default;

AudioRingBuffer::~AudioRingBuffer() = default;

void AudioRingBuffer::Allocate(int channels,
                               uint32 bytes_per_frame,
                               uint32 frames) {
  Deallocate();
  channels_ = channels;
  bytes_per_frame_ = bytes_per_frame;
  capacity_frames_ = std::bit_ceil(std::max(frames, 1u));
  capacity_frames_mask_ = capacity_frames_ - 1;
  capacity_bytes_ = capacity_frames_ * bytes_per_frame;
  buffers_ = std::make_unique<uint8[]>(static_cast<size_t>(channels) *
                                       capacity_bytes_);
  for (TimeBounds& bounds : time_bounds_) {
    bounds.start_time.store(0, std::memory_order_relaxed);
    bounds.end_time.store(0, std::memory_order_relaxed);
    bounds.update_counter.store(0, std::memory_order_relaxed);
  }
  // Slot 0 now holds [0, 0) with counter 0, which matches index 0, so the bounds are readable
  // before the first Store.
  time_bounds_index_.store(0, std::memory_order_seq_cst);
}

void AudioRingBuffer::Deallocate() {
  buffers_.reset();
  channels_ = 0;
  capacity_frames_ = 0;
  capacity_frames_mask_ = 0;
  capacity_bytes_ = 0;
}

// Accepts a slot when its counter equals the index that led there. Slot 1 serves indices 1, 33, 65
// and so on: a reader that loaded 1 but finds 33 has been lapped by the writer and starts again
// from the current index.
uint32 AudioRingBuffer::GetTimeBounds(int64* start, int64* end) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const uint32 index = time_bounds_index_.load(std::memory_order_acquire);
    const TimeBounds& bounds = time_bounds_[index % kBoundsEntries];
    const int64 start_time = bounds.start_time.load(std::memory_order_relaxed);
    const int64 end_time = bounds.end_time.load(std::memory_order_relaxed);
    if (bounds.update_counter.load(std::memory_order_relaxed) == index) {
      *start = start_time;
      *end = end_time;
      return kOk;
    }
  }
  return kBoundsUnreadable;
}

uint32 AudioRingBuffer::ClipTimeBounds(int64* start, int64* end) {
  int64 stored_start;
  int64 stored_end;
  const uint32 result = GetTimeBounds(&stored_start, &stored_end);
  if (result != kOk)
    return result;
  *start = std::max(*start, stored_start);
  *end = std::min(*end, stored_end);
  *end = std::max(*end, *start);
  return kOk;
}

void AudioRingBuffer::SetTimeBounds(int64 start, int64 end) {
  // A relaxed load is enough because only the writer thread moves the index while the ring is in
  // use.
  uint32 index = time_bounds_index_.load(std::memory_order_relaxed);
  const uint32 next = index + 1;
  TimeBounds& bounds = time_bounds_[next % kBoundsEntries];
  bounds.start_time.store(start, std::memory_order_relaxed);
  bounds.end_time.store(end, std::memory_order_relaxed);
  bounds.update_counter.store(next, std::memory_order_relaxed);
  // The full barrier publishes the entry and every sample byte written
  // before it to a reader that loads the index.
  time_bounds_index_.compare_exchange_strong(index, next,
                                             std::memory_order_seq_cst);
}

uint32 AudioRingBuffer::Store(const AudioBufferList_t* list,
                              uint32 frames,
                              int64 start_time) {
  if (frames > capacity_frames_)
    return kTooManyFrames;
  const int64 end_time = TimeAdd(start_time, frames);

  // Only this thread publishes, so the entry in force is stable here.
  int64 start;
  int64 end;
  GetTimeBounds(&start, &end);
  // A range about to be overwritten leaves the published bounds before its
  // bytes change.
  if (start_time < end) {
    // For a stored [1000, 2000) and 100 frames at 500, the range becomes [500, 500) here and [500,
    // 600) at the end.
    SetTimeBounds(start_time, start_time);
  } else if (TimeDiff(end_time, start) > static_cast<int64>(capacity_frames_)) {
    // With a capacity of 65536, a stored [0, 65536) and 960 frames at 70000, the new start is
    // 70960 - 65536 = 5424. The max keeps the end from falling before the start when the whole old
    // range is dropped.
    const int64 new_start = TimeDiff(end_time, capacity_frames_);
    SetTimeBounds(new_start, std::max(new_start, end));
  }
  // Has to come before the list is used, since a reset passes a null one.
  if (frames == 0)
    return kOk;
  // Either branch above may have moved the bounds, and both the gap and the final range build on
  // the new ones.
  GetTimeBounds(&start, &end);

  if (start_time > end) {
    // Subtracting as unsigned gives the true distance even where the signed difference would
    // overflow. In the example at 70000 the gap is 70000 - 65536 = 4464 frames.
    const uint64 gap = std::min<uint64>(
        static_cast<uint64>(start_time) - static_cast<uint64>(end),
        capacity_frames_);
    for (uint32 channel = 0; channel < static_cast<uint32>(channels_);
         ++channel) {
      WriteArea(channel, end, nullptr,
                static_cast<uint32>(gap) * bytes_per_frame_);
    }
  }
  const uint32 bytes = frames * bytes_per_frame_;
  const uint32 channels = ChannelsOf(list);
  for (uint32 channel = 0; channel < channels; ++channel) {
    WriteArea(channel, start_time,
              static_cast<const uint8*>(list->buffers[channel].data), bytes);
  }
  SetTimeBounds(start, end_time);
  return kOk;
}

uint32 AudioRingBuffer::Fetch(AudioBufferList_t* list,
                              uint32 frames,
                              int64 start_time) {
  if (frames > capacity_frames_)
    return kTooManyFrames;
  const int64 end_read = TimeAdd(start_time, frames);
  int64 start;
  int64 end;
  if (GetTimeBounds(&start, &end) != kOk)
    return kBoundsUnreadable;

  // A stored [0, 1000) and 200 frames from 900 give s0 = 900 and e0 = 1000, hence lead 0, stored
  // 100 and tail 100. The outer max keeps e0 from falling below s0 when the ranges miss.
  const int64 s0 = std::max(start_time, start);
  const int64 e0 = std::max(std::min(end_read, end), s0);
  // On a fresh ring a fetch from 0 has e0 = 0 and ends here, while one of 20 frames from -10
  // passes both checks and reaches the empty case.
  if (start_time >= e0)
    return kTooLate;
  if (end_read <= s0)
    return kTooEarly;

  // From here start_time < e0 and s0 < end_read, so the three parts below
  // add up to exactly `frames` (a wrapped end_read returned above).
  const uint32 channels = ChannelsOf(list);
  if (e0 == s0) {
    for (uint32 channel = 0; channel < channels; ++channel)
      memset(list->buffers[channel].data, 0, frames * bytes_per_frame_);
    return kEmptyRange;
  }
  const uint32 lead = static_cast<uint32>(TimeDiff(s0, start_time));
  const uint32 stored = static_cast<uint32>(TimeDiff(e0, s0));
  const uint32 tail = frames - lead - stored;
  for (uint32 channel = 0; channel < channels; ++channel) {
    uint8* dst = static_cast<uint8*>(list->buffers[channel].data);
    memset(dst, 0, lead * bytes_per_frame_);
    ReadArea(channel, s0, dst + lead * bytes_per_frame_,
             stored * bytes_per_frame_);
    memset(dst + (lead + stored) * bytes_per_frame_, 0,
           tail * bytes_per_frame_);
  }
  return kOk;
}

uint32 AudioRingBuffer::ChannelsOf(const AudioBufferList_t* list) const {
  return std::min({list->count, AudioBufferList_t::kMaxBuffers,
                   static_cast<uint32>(channels_)});
}

// Maps a time to a byte offset inside a channel's area. With 65536 frames of 2 bytes, 70000 falls
// on frame 4464, byte 8928. Time -10 falls on frame 65526, ten before the end, so the ring runs on
// into time 0 and negative times need no special case.
uint32 AudioRingBuffer::FrameOffset(int64 time) const {
  return (static_cast<uint32>(time) & capacity_frames_mask_) * bytes_per_frame_;
}

void AudioRingBuffer::WriteArea(uint32 channel,
                                int64 time,
                                const uint8* src,
                                uint32 bytes) {
  uint8* area = buffers_.get() + channel * capacity_bytes_;
  const uint32 offset = FrameOffset(time);
  // Callers pass at most one capacity of bytes, so the part wrapped to the beginning cannot run
  // into the part written first.
  const uint32 first = std::min(bytes, capacity_bytes_ - offset);
  if (src) {
    memcpy(area + offset, src, first);
    memcpy(area, src + first, bytes - first);
  } else {
    memset(area + offset, 0, first);
    memset(area, 0, bytes - first);
  }
}

void AudioRingBuffer::ReadArea(uint32 channel,
                               int64 time,
                               uint8* dst,
                               uint32 bytes) const {
  const uint8* area = buffers_.get() + channel * capacity_bytes_;
  const uint32 offset = FrameOffset(time);
  // For time 65400 and 300 frames of 2 bytes, the offset is 130800 of 131072: 272 bytes come from
  // the end and 328 from the beginning.
  const uint32 first = std::min(bytes, capacity_bytes_ - offset);
  memcpy(dst, area + offset, first);
  memcpy(dst + first, area, bytes - first);
}

}  // namespace component
