// Stream clients for the tests of the family and of its drivers: a player
// of one constant value and a recorder of every block it is given.
#ifndef PLATFORM_IOKIT_AUDIO_TEST_STREAM_CLIENTS_H_
#define PLATFORM_IOKIT_AUDIO_TEST_STREAM_CLIENTS_H_

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/iokit_audio/clock.h"
#include "platform/iokit_audio/io_audio_stream.h"

namespace iokit {

class ConstantPlayer : public IOAudioStreamClient {
 public:
  explicit ConstantPlayer(float value) : value_(value) {}
  void renderOutput(UInt64, float* frames, UInt32 frameCount) override {
    std::fill(frames, frames + frameCount, value_);
  }

 private:
  float value_;
};

struct RecordedBlock {
  UInt64 sampleTime;
  UInt64 receivedAt;  // the clock's time when the block came
  std::vector<float> samples;
};

// Mono blocks only.
class BlockRecorder : public IOAudioStreamClient {
 public:
  explicit BlockRecorder(const Clock* clock) : clock_(clock) {}
  void receiveInput(UInt64 sampleTime,
                    const float* frames,
                    UInt32 frameCount) override {
    blocks.push_back(
        {sampleTime, clock_->now(), {frames, frames + frameCount}});
  }
  float peak() const {
    float peak = 0;
    for (const RecordedBlock& block : blocks) {
      for (float sample : block.samples)
        peak = std::fmax(peak, std::fabs(sample));
    }
    return peak;
  }

  std::vector<RecordedBlock> blocks;

 private:
  const Clock* clock_;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_TEST_STREAM_CLIENTS_H_
