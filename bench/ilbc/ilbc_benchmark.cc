// Encoding and decoding one second of voiced sound (50 frames of 20 ms) on
// one core; "realtime" is how many seconds of sound pass per second.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "benchmark/benchmark.h"
#include "components/audio/ilbc/ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_encoder.h"

namespace ilbc {
namespace {

// Frames per iteration: 50 of 20 ms make the one second that the realtime counters stand on.
constexpr int kFrames = 50;

// Sums 130, 260, 390 and 520 Hz with amplitudes 4000, 2000, 1000 and 500, so a sample never
// exceeds 7500 in size and stays within the 16-bit range.
std::vector<float> Voiced() {
  std::vector<float> out(kFrames * kFrameSamples);
  for (size_t n = 0; n < out.size(); ++n) {
    double v = 0;
    for (int h = 1; h <= 4; ++h)
      v += 4000.0 * std::pow(0.5, h - 1) *
           std::sin(2 * std::numbers::pi * 130.0 * h * n / 8000.0);
    out[n] = static_cast<float>(v);
  }
  return out;
}

std::vector<uint8_t> Encoded(const std::vector<float>& in) {
  Encoder encoder;
  std::vector<uint8_t> out(kFrames * kFrameBytes);
  for (int f = 0; f < kFrames; ++f)
    encoder.Encode(&in[f * kFrameSamples], &out[f * kFrameBytes]);
  return out;
}

void BM_IlbcEncode(benchmark::State& state) {
  const std::vector<float> sound = Voiced();
  Encoder encoder;
  uint8_t frame[kFrameBytes];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      encoder.Encode(&sound[f * kFrameSamples], frame);
      // Makes the compiler treat the frame as used, or it could drop the encoding being timed.
      benchmark::DoNotOptimize(frame);
    }
  }
  // The rate form multiplies 1.0 by the iteration count and divides by the elapsed time: 100
  // iterations in 0.5 s show as 200.
  state.counters["realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IlbcEncode)->Unit(benchmark::kMillisecond);

void BM_IlbcDecode(benchmark::State& state) {
  // Encoding happens before the timed loop, so only decoding is measured.
  const std::vector<uint8_t> frames = Encoded(Voiced());
  Decoder decoder;
  float out[kFrameSamples];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      decoder.Decode(&frames[f * kFrameBytes], out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IlbcDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ilbc

BENCHMARK_MAIN();
