// The decoder's enhancer: each 80-sample block of the decoded residual is
// smoothed towards its neighbours one pitch period away (three before and
// three after, where the buffer reaches), which lowers the coding noise of
// voiced sound. Its output runs 40 samples behind its input.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_ENHANCER_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_ENHANCER_H_

#include "components/audio/ilbc/ilbc_frame.h"

namespace ilbc {

class Enhancer {
 public:
  Enhancer();

  // Takes the newest frame's residual and gives the enhanced 160 samples
  // that end 40 samples before it. `after_concealment`: the frame before
  // this one was concealed, so the seam between them is smoothed first.
  // Returns the pitch lag found in the newest samples.
  int Process(const float residual[kFrameSamples],
              bool after_concealment,
              float out[kFrameSamples]);

  static constexpr int kBuffer = 640;
  static constexpr int kBlock = 80;

 private:
  // Pitch period of each 80-sample block of the buffer.
  static constexpr int kBlocks = kBuffer / kBlock;

  void SmoothSeam(const float residual[kFrameSamples]);
  void EnhanceBlock(int centre, float* out) const;

  float buffer_[kBuffer] = {};
  float period_[kBlocks];
};

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_ENHANCER_H_
