// iLBC encoder, 20 ms mode: 160 samples of 8 kHz audio (16-bit scale, as
// floats) into one 38-byte frame. Keeps state from frame to frame; one
// thread at a time.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_ENCODER_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_ENCODER_H_

#include <cstdint>

#include "components/audio/ilbc/ilbc_dsp.h"
#include "components/audio/ilbc/ilbc_frame.h"

namespace ilbc {

class Encoder {
 public:
  Encoder();

  void Encode(const float in[kFrameSamples], uint8_t out[kFrameBytes]);

 private:
  // LSFs of this frame's speech, from the analysis window.
  void AnalyseLsf(const float speech[kFrameSamples], float lsf[kOrder]);

  Biquad high_pass_;
  // Look-back and the newest frame, for the analysis window.
  float window_buffer_[60 + 240] = {};
  float lsf_old_[kOrder];
  float lsf_quantised_old_[kOrder];
  float analysis_memory_[kOrder] = {};
};

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_ENCODER_H_
