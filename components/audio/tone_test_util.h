// For tests that pass a sine tone through the audio paths: its samples, a
// measure of one frequency in a block of 16-bit samples (Goertzel), and a
// count of the blocks that carry it.
#ifndef COMPONENTS_AUDIO_TONE_TEST_UTIL_H_
#define COMPONENTS_AUDIO_TONE_TEST_UTIL_H_

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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

// The blocks of `block` samples in samples[from, end), and how many of them
// carry a tone of `hz` at `amplitude` (within a fifth) with more than
// `purity` of their power.
struct ToneBlocks {
  // Whether the tone came through: a real-time path on a loaded machine may
  // lose many blocks, but a wrong rate, level or sample format spoils all.
  bool heard() const { return blocks > 0 && clean * 4 >= blocks; }

  int blocks = 0;
  int clean = 0;
};

inline ToneBlocks CountToneBlocks(const std::vector<int16>& samples,
                                  size_t from,
                                  size_t end,
                                  size_t block,
                                  double rate,
                                  double hz,
                                  double amplitude,
                                  double purity) {
  ToneBlocks count;
  end = std::min(end, samples.size());
  for (size_t at = from; at + block <= end; at += block) {
    const Tone tone =
        MeasureTone(&samples[at], static_cast<int>(block * 2), rate, hz);
    ++count.blocks;
    count.clean += tone.purity > purity &&
                   std::abs(tone.amplitude - amplitude) < amplitude * 0.2;
  }
  return count;
}

}  // namespace test
}  // namespace component

#endif  // COMPONENTS_AUDIO_TONE_TEST_UTIL_H_
