// AudioRingBuffer keeps the most recent stretch of a sample stream, addressed
// by 64-bit sample time, so that one writer thread and one reader thread can
// meet without a lock: the writer stores blocks at their sample times, the
// reader fetches any range and gets zeros where nothing was stored. The audio
// components put one between each worker thread and its audio device.
//
// Threads: one writer calls Store and SetTimeBounds, one reader calls
// GetTimeBounds, ClipTimeBounds and Fetch; Allocate and Deallocate run while
// neither is active. Store and Fetch allocate nothing, take no lock and make no
// system call, so the audio system's real-time threads may call them.
#ifndef COMPONENTS_AUDIO_AUDIO_RING_BUFFER_H_
#define COMPONENTS_AUDIO_AUDIO_RING_BUFFER_H_

#include <atomic>
#include <memory>

#include "base/basictypes.h"
#include "components/audio/audio_buffer_list.h"

namespace component {

class AudioRingBuffer {
 public:
  // Result codes of the operations.
  enum : uint32 {
    kOk = 0,
    // Store or Fetch: more frames than the capacity; nothing is done.
    kTooManyFrames = 3,
    // The time bounds were not read consistently within 8 attempts.
    kBoundsUnreadable = 4,
    // Fetch: the stored range is empty and lies strictly inside the request;
    // the whole request is zero-filled.
    kEmptyRange = 5,
    // Fetch: the request ends at or before the stored start.
    kTooEarly = 6,
    // Fetch: the request starts at or after the stored end.
    kTooLate = 7,
  };

  AudioRingBuffer();
  ~AudioRingBuffer();
  AudioRingBuffer(const AudioRingBuffer&) = delete;
  AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

  // Frees the old areas and allocates one zero-filled area per channel of
  // the smallest power of two of frames that is at least `frames`. The stored
  // range becomes [0, 0).
  void Allocate(int channels, uint32 bytes_per_frame, uint32 frames);
  void Deallocate();

  // The stored range [start, end): kOk, or kBoundsUnreadable.
  uint32 GetTimeBounds(int64* start, int64* end);
  // Narrows [*start, *end) to the stored range (empty when they miss).
  uint32 ClipTimeBounds(int64* start, int64* end);
  // Publishes a new stored range (writer side).
  void SetTimeBounds(int64 start, int64 end);

  // Stores `frames` frames of each buffer at `start_time`. Going back in
  // time discards everything stored before; a gap after the stored end reads
  // as zeros. Store(nullptr, 0, 0) empties the ring. The list holds one
  // buffer per channel, each of at least `frames` frames.
  uint32 Store(const AudioBufferList_t* list, uint32 frames, int64 start_time);
  // Fetches [start_time, start_time + frames) into each buffer of the list,
  // zeros where nothing is stored. kTooEarly and kTooLate leave the buffers
  // untouched. The byte sizes in the list are not updated.
  uint32 Fetch(AudioBufferList_t* list, uint32 frames, int64 start_time);

  uint32 capacity_frames() const { return capacity_frames_; }

 private:
  static constexpr uint32 kBoundsEntries = 32;
  static constexpr int kReadAttempts = 8;

  // One published stored range. The fields are atomics because the reader
  // copies an entry while the writer may be filling the same slot; the
  // counter tells the reader whether the copy belongs to the index it read.
  struct TimeBounds {
    std::atomic<int64> start_time{0};
    std::atomic<int64> end_time{0};
    std::atomic<uint32> update_counter{0};
  };

  // Buffers of `list` that both the list and the ring have.
  uint32 ChannelsOf(const AudioBufferList_t* list) const;
  uint32 FrameOffset(int64 time) const;
  // Copies or zeroes `bytes` of one channel's area from the offset of
  // `time`, continuing at the area's beginning when the end is reached.
  void WriteArea(uint32 channel, int64 time, const uint8* src, uint32 bytes);
  void ReadArea(uint32 channel, int64 time, uint8* dst, uint32 bytes) const;

  std::unique_ptr<uint8[]> buffers_;
  int32 channels_ = 0;
  uint32 bytes_per_frame_ = 0;
  uint32 capacity_frames_ = 0;
  uint32 capacity_frames_mask_ = 0;
  uint32 capacity_bytes_ = 0;
  TimeBounds time_bounds_[kBoundsEntries];
  // The update counter of the entry in force, entry (index % 32); only ever
  // grows by one per update.
  std::atomic<uint32> time_bounds_index_{0};
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_RING_BUFFER_H_
