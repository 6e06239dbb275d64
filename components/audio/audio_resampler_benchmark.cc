// Resampling throughput in seconds of audio per second, for both directions
// of the audio component's chains, in the 20 ms blocks they convert.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "components/audio/audio_resampler.h"

namespace component {
namespace {

void BM_Resample(benchmark::State& state) {
  const uint32 input_rate = static_cast<uint32>(state.range(0));
  const uint32 output_rate = static_cast<uint32>(state.range(1));
  const int frames = static_cast<int>(input_rate / 50);
  std::vector<int16> block(frames);
  for (int i = 0; i < frames; ++i) {
    block[i] = static_cast<int16>(
        8000 * std::sin(2 * std::numbers::pi * 1000 * i / input_rate));
  }
  AudioResampler resampler(input_rate, output_rate);
  for (auto _ : state) {
    if (!resampler.Convert(block.data(), frames * 2)) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(resampler.data());
  }
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.02,
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Resample)
    ->ArgNames({"in_hz", "out_hz"})
    ->Args({8000, 48000})
    ->Args({48000, 8000});

}  // namespace
}  // namespace component

BENCHMARK_MAIN();
