#include "components/audio/ilbc/ilbc_decoder.h"

#include <algorithm>
#include <cmath>

#include "components/audio/ilbc/ilbc_tables.h"

namespace ilbc {
namespace {

// Correlation of the last `range` samples with those `lag` earlier: the
// squared correlation over the earlier energy, the gain, and the normalised
// correlation.
struct LagFit {
  float score = 0.0f;
  float periodicity = 0.0f;
};

LagFit FitLag(const float* buffer, int length, int lag, int range) {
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

// Squared correlation over energy, for positive correlations only.
float PositiveFit(const float* target, const float* regressor, int length) {
  float cross = 0.0f, energy = 0.0f;
  for (int i = 0; i < length; ++i) {
    cross += target[i] * regressor[i];
    energy += regressor[i] * regressor[i];
  }
  return cross > 0.0f ? cross * cross / energy : 0.0f;
}

}  // namespace

Decoder::Decoder() : high_pass_(kHpOutZero, kHpOutPole) {
  std::copy(kLsfMean, kLsfMean + kOrder, lsf_old_);
}

void Decoder::Decode(const uint8_t* in, float out[kFrameSamples]) {
  FrameParams params;
  SubframeLpc lpc;
  float residual[kFrameSamples];
  if (in && UnpackFrame(in, &params)) {
    FromCodedIndices(params.cb);
    float lsf[kOrder];
    DequantizeLsf(params.lsf, lsf);
    StabilizeLsf(lsf);
    InterpolateLpc(lsf_old_, lsf, &lpc);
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

  last_lag_ = LastLag(residual);
  // Synthesis through 1/A(z), its memory carried across frames.
  float speech[kOrder + kFrameSamples];
  std::copy(synthesis_memory_, synthesis_memory_ + kOrder, speech);
  std::copy(residual, residual + kFrameSamples, speech + kOrder);
  for (int sub = 0; sub < kSubframes; ++sub)
    AllPoleInPlace(speech + kOrder + sub * kSubLength, kSubLength, lpc.a[sub]);
  std::copy(speech + kFrameSamples, speech + kFrameSamples + kOrder,
            synthesis_memory_);
  high_pass_.Run(speech + kOrder, out, kFrameSamples);
}

int Decoder::LastLag(const float residual[kFrameSamples]) const {
  constexpr int kLength = kSubLength;
  const float* target = residual + kFrameSamples - kLength;
  int lag = 20;
  float best = PositiveFit(target, target - lag, kLength);
  for (int candidate = 21; candidate < 120; ++candidate) {
    const float fit = PositiveFit(target, target - candidate, kLength);
    if (fit > best) {
      best = fit;
      lag = candidate;
    }
  }
  return lag;
}

void Decoder::Conceal(float residual[kFrameSamples], float lpc[kLpcLength]) {
  lost_in_row_ = std::min(lost_in_row_ + 1, 9);
  int lag = previous_lag_;
  float periodicity = periodicity_;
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
  const float pitch_share = voicing > 0.7f   ? 1.0f
                            : voicing > 0.4f ? (voicing - 0.4f) / 0.3f
                                             : 0.0f;
  const int repeat = lag < 80 ? 2 * lag : lag;

  // Pitch repetition mixed with noise made of randomly delayed residual.
  float noise[kFrameSamples];
  float energy = 0.0f;
  for (int i = 0; i < kFrameSamples; ++i) {
    seed_ = (seed_ * 69069u + 1u) & 0x7fffffffu;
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
