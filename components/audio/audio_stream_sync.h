// The timing rules by which the audio components of host and phone move
// sound between the network and a device, each with its own numbers:
//  - PacketDropPolicy: whether the decoding thread drops a received packet
//    because too many wait behind it or it waited too long;
//  - PlaybackCursor: where the render callback reads the playback ring,
//    a fixed delay behind the newest stored sound, locked to the device's
//    sample time;
//  - CaptureCursor: where the encoding thread cuts the capture ring into
//    blocks, close behind the newest recorded sound;
//  - LateSoundFilter: which received packets came too late to be worth
//    playing.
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

// A packet's lateness is how much longer than the stream's quickest recent
// packets it took from its sample time to its reading; no common clock is
// needed. A peer that stopped reading finds seconds of old sound in the
// kernels' buffers when it reads again; this drops it before it is decoded.
// Sound late for longer than |relock_after|, by the clock and by its own
// sample times, is no backlog: the stream's clock started over or its path
// became slower for good, and the filter locks on to it anew.
class LateSoundFilter {
 public:
  // |rate|: frames a second of the time stamps; durations in microseconds.
  LateSoundFilter(int rate, int64 max_lateness, int64 relock_after);

  // Whether to keep the packet whose first frame has sample time
  // |timestamp| and that was read at |received| microseconds.
  bool Keep(int64 timestamp, int64 received);
  void Reset();

 private:
  const double microseconds_per_frame_;
  const double max_lateness_;
  const double relock_after_;
  bool locked_ = false;
  // The quickest transit (reading less sample time) of the packets kept in
  // the window of sample time that began at |window_start_|, and of those
  // of the window before; the two follow a drifting clock.
  double window_start_ = 0;
  double quickest_ = 0;
  double previous_quickest_ = 0;
  // Where the current run of late packets began.
  bool late_ = false;
  double late_received_ = 0;
  double late_sent_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_STREAM_SYNC_H_
