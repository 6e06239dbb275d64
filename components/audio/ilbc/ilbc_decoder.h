// iLBC decoder, 20 ms mode with the enhancer: one 38-byte frame into 160
// samples of 8 kHz audio (16-bit scale, as floats, not yet clamped), 40
// samples behind the frame. A frame that carries no valid start state, or
// that the caller reports lost, is concealed from the frames before it.
// Keeps state from frame to frame; one thread at a time.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_DECODER_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_DECODER_H_

#include <cstdint>

#include "components/audio/ilbc/ilbc_dsp.h"
#include "components/audio/ilbc/ilbc_enhancer.h"
#include "components/audio/ilbc/ilbc_frame.h"

namespace ilbc {

class Decoder {
 public:
  Decoder();

  // `in` null: the frame was lost.
  void Decode(const uint8_t* in, float out[kFrameSamples]);

 private:
  // Residual and filter for a frame that did not arrive.
  void Conceal(float residual[kFrameSamples], float lpc[kLpcLength]);

  float lsf_old_[kOrder];
  // The previous frame's filters: the enhancer's delay puts its last
  // sub-block at the start of this frame's output.
  SubframeLpc lpc_old_;
  float synthesis_memory_[kOrder] = {};
  Enhancer enhancer_;
  Biquad high_pass_;

  // Concealment state.
  float previous_residual_[kFrameSamples] = {};
  float previous_lpc_[kLpcLength] = {1.0f};
  int last_lag_ = 20;  // pitch lag the enhancer found last
  int previous_lag_ = 120;
  float periodicity_ = 0.0f;
  int lost_in_row_ = 0;
  bool previous_lost_ = false;
  uint32_t seed_ = 777;
};

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_DECODER_H_
