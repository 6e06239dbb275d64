// The timing rules by which the audio components of host and phone move
// sound between the network and a device, each with its own numbers:
//  - PacketDropPolicy: whether the decoding thread drops a received packet
//    because too many wait behind it or it waited too long;
//  - PlaybackCursor: where the render callback reads the playback ring,
//    a fixed delay behind the newest stored sound, locked to the device's
//    sample time;
//  - CaptureCursor: where the encoding thread cuts the capture ring into
//    blocks, close behind the newest recorded sound.
// Each cursor belongs to the one thread that reads its ring; Reset runs
// while that thread is stopped.
#ifndef COMPONENTS_AUDIO_AUDIO_STREAM_SYNC_H_
#define COMPONENTS_AUDIO_AUDIO_STREAM_SYNC_H_

#include "base/basictypes.h"
#include "components/audio/audio_ring_buffer.h"

namespace component {

struct PacketDropPolicy {
  // With this many packets left after a pop, drop mode begins.
  int enter_drop_mode_at;
  // In drop mode packets are dropped while at least this many are left; the
  // mode ends when exactly this many are.
  int leave_drop_mode_at;
  // Microseconds a packet may have waited.
  int64 max_age;
};

// Whether to drop the packet just popped, with |left| packets still queued
// and |age| microseconds since it was received; keeps |*drop_mode|.
bool ShouldDropPacket(const PacketDropPolicy& policy,
                      int left,
                      int64 age,
                      bool* drop_mode);

class PlaybackCursor {
 public:
  // Plays |delay| frames behind the newest stored frame and locks on anew
  // when that falls more than |max_lag| frames behind, the ring runs dry or
  // the device's time goes back.
  PlaybackCursor(int64 delay, int64 max_lag);

  // Fills |frames| frames of |buffer|, which the caller has zeroed, for the
  // device's sample time |sample_time|; silence while not locked.
  void Render(AudioRingBuffer* ring,
              void* buffer,
              uint32 frames,
              int64 sample_time);
  void Reset();

 private:
  const int64 delay_;
  const int64 max_lag_;
  int64 position_ = 0;
  int64 device_time_ = 0;
  bool locked_ = false;
};

class CaptureCursor {
 public:
  enum Result {
    // Nothing to read yet; sleep before the next try.
    kWait,
    // Try again at once.
    kAgain,
    // A block was read.
    kBlock,
  };

  // Reads blocks of |block_frames| frames, starting one block behind the
  // newest recorded frame and starting over when it falls more than
  // |max_lag| frames behind or the recorder's time starts over.
  CaptureCursor(uint32 block_frames, int64 max_lag);

  // On kBlock, |block| holds the frames from |*block_time| on.
  Result Read(AudioRingBuffer* ring, void* block, int64* block_time);

 private:
  void Unlock();

  const uint32 block_frames_;
  const int64 max_lag_;
  int64 position_ = 0;
  bool locked_ = false;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_STREAM_SYNC_H_
