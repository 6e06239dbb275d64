// For tests that pass a sine tone through the audio paths: its samples, and
// a measure of one frequency in a block of 16-bit samples (Goertzel).
#ifndef COMPONENTS_AUDIO_TONE_TEST_UTIL_H_
#define COMPONENTS_AUDIO_TONE_TEST_UTIL_H_

#include <cmath>
#include <numbers>

#include "base/basictypes.h"

namespace component {
namespace test {

// Sample `index` of a tone of `hz` at `rate` samples a second.
inline int16 ToneSample(double amplitude, double hz, double rate, int64 index) {
  return static_cast<int16>(std::lround(
      amplitude * std::sin(2 * std::numbers::pi * hz * index / rate)));
}

// Level, phase and share of the block's power of one frequency; the block
// holds whole periods of it.
struct Tone {
  double amplitude;
  double phase;
  double purity;
};

inline Tone MeasureTone(const void* data, int bytes, double rate, double hz) {
  const int16* samples = static_cast<const int16*>(data);
  const int n = bytes / 2;
  const double w = 2 * std::numbers::pi * hz / rate;
  double s1 = 0;
  double s2 = 0;
  double energy = 0;
  for (int i = 0; i < n; ++i) {
    const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += static_cast<double>(samples[i]) * samples[i];
  }
  const double real = s1 - s2 * std::cos(w);
  const double imag = s2 * std::sin(w);
  const double amplitude = 2 * std::hypot(real, imag) / n;
  return {amplitude, std::atan2(imag, real),
          energy > 0 ? amplitude * amplitude / 2 / (energy / n) : 0};
}

}  // namespace test
}  // namespace component

#endif  // COMPONENTS_AUDIO_TONE_TEST_UTIL_H_
