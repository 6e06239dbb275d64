/*
 * Encodes a steady tone until the codec has settled, then gives the decoder twelve unusable frames
 * in a row and checks the output level after each: close to the tone at first, never clearly
 * rising, silent at the end.
 */
#include "components/audio/ilbc/ilbc_decoder.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "components/audio/ilbc/ilbc_encoder.h"
#include "gtest/gtest.h"

namespace ilbc {
namespace {

double Rms(const float* samples, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / count);
}

TEST(IlbcDecoderTest, LostFramesContinueTheSoundThenFadeToSilence) {
  Encoder encoder;
  Decoder decoder;
  float in[kFrameSamples];
  float out[kFrameSamples];
  uint8_t frame[kFrameBytes];
  for (int f = 0; f < 10; ++f) {
    // The phase runs on across frames, so the codec hears one unbroken tone with a period of 32
    // samples.
    for (int n = 0; n < kFrameSamples; ++n) {
      in[n] =
          static_cast<float>(5000 * std::sin(2 * std::numbers::pi * 250 *
                                             (f * kFrameSamples + n) / 8000.0));
    }
    encoder.Encode(in, frame);
    decoder.Decode(frame, out);
  }
  const double level = Rms(out, kFrameSamples);
  ASSERT_GT(level, 2000);

  // A frame whose trailing bit is set counts as lost, like a missing one.
  frame[kFrameBytes - 1] |= 1;
  std::vector<double> levels;
  // The concealment gain reaches zero at the ninth loss; the remaining ones let the delayed
  // sub-block and the filters ring out.
  for (int f = 0; f < 12; ++f) {
    decoder.Decode(f % 2 ? nullptr : frame, out);
    levels.push_back(Rms(out, kFrameSamples));
  }
  EXPECT_GT(levels[0], level / 2);
  EXPECT_GT(levels[1], level / 4);
  for (size_t f = 1; f < levels.size(); ++f)
    EXPECT_LE(levels[f], levels[f - 1] * 1.05) << f;
  EXPECT_LT(levels.back(), 1.0);
}

}  // namespace
}  // namespace ilbc
