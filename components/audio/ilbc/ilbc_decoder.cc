/*
 * Turns each received frame, or the notice that it was lost, into speech by driving a synthesis
 * filter with a residual. A readable frame yields its residual and filters from its parameters;
 * otherwise both are extrapolated from earlier frames. The two paths then join: the residual
 * passes through the enhancer, the all-pole filter and a high-pass, with memory carried over to
 * the next call. Frames must therefore be decoded in order, one call per frame, lost ones
 * included.
 */
#include "components/audio/ilbc/ilbc_decoder.h"

#include <algorithm>
#include <cmath>

#include "components/audio/ilbc/ilbc_tables.h"

namespace ilbc {
namespace {

// How well the last `range` samples repeat those `lag` earlier: squared
// correlation over the earlier energy, and the normalised correlation.
struct LagFit {
  float score = 0.0f;
  float periodicity = 0.0f;
};

LagFit FitLag(const float* buffer, int length, int lag, int range) {
  // Shortens the range where needed so that i - lag never drops below zero: with 160 samples, a
  // lag of 120 leaves 40 to compare.
  range = std::min(range, length - lag);
  float cross = 0.0f, past = 0.0f, now = 0.0f;
  for (int i = length - range; i < length; ++i) {
    cross += buffer[i] * buffer[i - lag];
    past += buffer[i - lag] * buffer[i - lag];
    now += buffer[i] * buffer[i];
  }
  LagFit fit;
  if (past > 0.0f) {
    fit.score = cross * cross / past;
    fit.periodicity = std::fabs(cross) / (std::sqrt(past) * std::sqrt(now));
  }
  return fit;
}

}  // namespace

Decoder::Decoder() : lpc_old_(), high_pass_(kHpOutZero, kHpOutPole) {
  std::copy(kLsfMean, kLsfMean + kOrder, lsf_old_);
  for (auto& a : lpc_old_.a)
    a[0] = 1.0f;
}

void Decoder::Decode(const uint8_t* in, float out[kFrameSamples]) {
  // Read now, because both branches below overwrite previous_lost_.
  const bool after_concealment = previous_lost_;
  FrameParams params;
  SubframeLpc lpc;
  float residual[kFrameSamples];
  if (in && UnpackFrame(in, &params)) {
    FromCodedIndices(params.cb);
    float lsf[kOrder];
    DequantizeLsf(params.lsf, lsf);
    StabilizeLsf(lsf);
    InterpolateLpc(lsf_old_, lsf, &lpc);
    // A lost frame leaves lsf_old_ alone, so the next good frame interpolates from the last LSFs
    // received.
    std::copy(lsf, lsf + kOrder, lsf_old_);
    BuildResidual(&params, lpc, nullptr, residual);
    lost_in_row_ = 0;
    previous_lost_ = false;
    std::copy(lpc.a[kSubframes - 1], lpc.a[kSubframes - 1] + kLpcLength,
              previous_lpc_);
    std::copy(residual, residual + kFrameSamples, previous_residual_);
  } else {
    float conceal_lpc[kLpcLength];
    Conceal(residual, conceal_lpc);
    for (auto& a : lpc.a)
      std::copy(conceal_lpc, conceal_lpc + kLpcLength, a);
  }

  float enhanced[kFrameSamples];
  last_lag_ = enhancer_.Process(residual, after_concealment, enhanced);
  // Synthesis through 1/A(z), its memory carried across frames; the first
  // sub-block of the enhanced output is the previous frame's last.
  float speech[kOrder + kFrameSamples];
  std::copy(synthesis_memory_, synthesis_memory_ + kOrder, speech);
  std::copy(enhanced, enhanced + kFrameSamples, speech + kOrder);
  // Each call reads the last kOrder outputs of the one before, so the sub-blocks must run in
  // order. The filters lag by one to match the delay: sub-block 1 uses lpc.a[0], and the last
  // filter waits in lpc_old_ for the next frame.
  for (int sub = 0; sub < kSubframes; ++sub) {
    AllPoleInPlace(speech + kOrder + sub * kSubLength, kSubLength,
                   sub == 0 ? lpc_old_.a[kSubframes - 1] : lpc.a[sub - 1]);
  }
  std::copy(speech + kFrameSamples, speech + kFrameSamples + kOrder,
            synthesis_memory_);
  high_pass_.Run(speech + kOrder, out, kFrameSamples);
  lpc_old_ = lpc;
}

void Decoder::Conceal(float residual[kFrameSamples], float lpc[kLpcLength]) {
  // Nine is the first count that fades to zero: 8 * 160 = 1280 still gives 0.5, while 9 * 160 =
  // 1440 gives 0.
  lost_in_row_ = std::min(lost_in_row_ + 1, 9);
  int lag = previous_lag_;
  float periodicity = periodicity_;
  // Later losses in a row keep the stored lag and periodicity, as previous_residual_ then holds
  // concealed sound.
  if (!previous_lost_) {
    // Refine the last lag on the residual before the loss.
    LagFit best = FitLag(previous_residual_, kFrameSamples, last_lag_ - 3, 60);
    lag = last_lag_ - 3;
    for (int candidate = last_lag_ - 2; candidate <= last_lag_ + 3;
         ++candidate) {
      const LagFit fit =
          FitLag(previous_residual_, kFrameSamples, candidate, 60);
      if (fit.score > best.score) {
        best = fit;
        lag = candidate;
      }
    }
    periodicity = best.periodicity;
  }

  // Fade out over consecutive losses.
  const int lost_samples = lost_in_row_ * kFrameSamples;
  const float fade = lost_samples > 1280  ? 0.0f
                     : lost_samples > 960 ? 0.5f
                     : lost_samples > 640 ? 0.7f
                     : lost_samples > 320 ? 0.9f
                                          : 1.0f;
  const float voicing = std::sqrt(periodicity);
  // A periodicity of 0.36 gives a voicing of 0.6, so two thirds of the mix is pitch and one third
  // noise.
  const float pitch_share = voicing > 0.7f   ? 1.0f
                            : voicing > 0.4f ? (voicing - 0.4f) / 0.3f
                                             : 0.0f;
  // A lag of 50 repeats the last 100 samples, two pitch cycles, while a lag of 80 or more repeats
  // one.
  const int repeat = lag < 80 ? 2 * lag : lag;

  // Pitch repetition mixed with noise made of randomly delayed residual.
  float noise[kFrameSamples];
  float energy = 0.0f;
  for (int i = 0; i < kFrameSamples; ++i) {
    seed_ = (seed_ * 69069u + 1u) & 0x7fffffffu;
    // The delay is 50 to 119, so a negative pick stays inside the previous residual and any other
    // reads noise already written.
    const int random_lag = 50 + static_cast<int>(seed_ % 70u);
    int pick = i - random_lag;
    noise[i] =
        pick < 0 ? previous_residual_[kFrameSamples + pick] : noise[pick];
    pick = i - repeat;
    const float pitch =
        pick < 0 ? previous_residual_[kFrameSamples + pick] : residual[pick];
    const float level = i < 80 ? fade : 0.95f * fade;
    residual[i] =
        level * (pitch_share * pitch + (1.0f - pitch_share) * noise[i]);
    energy += residual[i] * residual[i];
  }
  // A very quiet result (RMS under 30) is replaced by the noise alone, still faded, so a fade of
  // zero stays silent.
  if (std::sqrt(energy / kFrameSamples) < 30.0f) {
    for (int i = 0; i < kFrameSamples; ++i)
      residual[i] = fade * noise[i];
  }
  std::copy(previous_lpc_, previous_lpc_ + kLpcLength, lpc);

  previous_lag_ = lag;
  periodicity_ = periodicity;
  previous_lost_ = true;
  std::copy(residual, residual + kFrameSamples, previous_residual_);
}

}  // namespace ilbc
