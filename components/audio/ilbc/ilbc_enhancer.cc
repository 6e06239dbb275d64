/*
 * Smooths the decoded residual towards copies of itself one pitch period apart. Process shifts a
 * frame into buffer_ and its two pitch estimates into period_, mends the join after a concealed
 * frame, then enhances samples 440 to 599 as two blocks. Each block is blended with neighbours
 * found by stepping along period_ in both directions, within an error limit. Enhanced samples go
 * only to the caller, so later frames still work from the residual in buffer_.
 */
#include "components/audio/ilbc/ilbc_enhancer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "components/audio/ilbc/ilbc_tables.h"

namespace ilbc {
namespace {

constexpr int kBuffer = Enhancer::kBuffer;
constexpr int kBlock = Enhancer::kBlock;
// Neighbouring blocks on each side of the one enhanced.
constexpr int kNeighbours = 3;
constexpr int kSequence = 2 * kNeighbours + 1;
constexpr int kPlaces = kBuffer / kBlock;
// How much the enhanced block may differ from the decoded one.
constexpr float kAlpha = 0.05f;
// The last 280 samples at half rate, for the pitch search.
constexpr int kDownStart = 360;
constexpr int kDownLength = (kBuffer - kDownStart) / 2;

// Squared correlation over energy, for positive correlations only.
float PositiveFit(const float* target, const float* regressor, int length) {
  float cross = 0.0f;
  float energy = 0.0f;
  for (int i = 0; i < length; ++i) {
    cross += target[i] * regressor[i];
    energy += regressor[i] * regressor[i];
  }
  // An all-zero regressor gives a cross of 0, so this test also avoids dividing zero by zero.
  return cross > 0.0f ? cross * cross / energy : 0.0f;
}

int Nearest(const float* values, int count, float x) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if ((values[i] - x) * (values[i] - x) <
        (values[best] - x) * (values[best] - x)) {
      best = i;
    }
  }
  return best;
}

// Four times up-sampled `in`, through the enhancer's polyphase filters,
// narrowed to what a short input can feed.
void Upsample(const float* in, int length, float* out) {
  int half = 3;
  int offset = 0;
  // Refine passes 4 or 5 correlations, fewer than the 7 taps. Either way half becomes 2 and offset
  // 1, which leaves taps 1 to 5.
  if (2 * half + 1 > length) {
    offset = half - length / 2;
    half = length / 2;
  }
  const int taps = 2 * half + 1;
  for (int c = 0; c < length; ++c) {
    for (int phase = 0; phase < 4; ++phase) {
      float sum = 0.0f;
      for (int k = 0; k < taps; ++k) {
        const int at = c + half - k;
        if (at >= 0 && at < length)
          sum += in[at] * kEnhPolyphase[phase][offset + k];
      }
      out[4 * c + phase] = sum;
    }
  }
}

// The block near `estimate` that best matches the centre block, found to a
// quarter sample; its samples (interpolated) go to `segment`, its start
// to the return value.
float Refine(const float* buffer, int centre, float estimate, float* segment) {
  // An estimate of 400.0 becomes 399, so the search covers 397 to 401. The clamps keep the reads
  // inside the buffer and can only shorten the range, so count never exceeds the 5 entries of
  // corr.
  const int rounded = static_cast<int>(estimate - 0.5f);
  const int low = std::max(rounded - 2, 0);
  const int high = std::min(rounded + 2, kBuffer - kBlock - 1);
  const int count = high - low + 1;
  float corr[5];
  for (int i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < kBlock; ++j)
      sum += buffer[low + i + j] * buffer[centre + j];
    corr[i] = sum;
  }
  float up[20];
  Upsample(corr, count, up);
  int best = 0;
  for (int i = 1; i < 4 * count; ++i) {
    if (up[i] > up[best])
      best = i;
  }
  // Rounds best / 4 up; the filter phase then steps back the difference. With best = 6, whole is 2
  // and the phase is 2, so the segment starts two quarters before low + 2.
  const int whole = (best + 3) / 4;
  const int start = low + whole - 3;
  float around[kBlock + 6];
  for (int k = 0; k < kBlock + 6; ++k) {
    const int at = start + k;
    around[k] = at >= 0 && at < kBuffer ? buffer[at] : 0.0f;
  }
  const float* filter = kEnhPolyphase[whole * 4 - best];
  for (int i = 0; i < kBlock; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < 7; ++j)
      sum += around[i + j] * filter[j];
    segment[i] = sum;
  }
  return static_cast<float>(low) + static_cast<float>(best) / 4.0f + 1.0f;
}

// The centre block moved towards the weighted mean of its neighbours, no
// further than kAlpha of its energy allows.
void Smooth(const float sequence[kSequence][kBlock], float* out) {
  float weight[kSequence];
  // Weights rise towards the centre, about 0.15, 0.5 and 0.85, and mirror after it; the centre's
  // own is cleared below.
  for (int i = 0; i < kSequence; ++i) {
    weight[i] =
        0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> *
                                static_cast<float>(i + 1) / (kSequence + 1)));
  }
  weight[kNeighbours] = 0.0f;
  float surround[kBlock] = {};
  for (int k = 0; k < kSequence; ++k) {
    for (int i = 0; i < kBlock; ++i)
      surround[i] += weight[k] * sequence[k][i];
  }
  const float* centre = sequence[kNeighbours];
  float w00 = 0.0f, w11 = 0.0f, w10 = 0.0f;
  for (int i = 0; i < kBlock; ++i) {
    w00 += centre[i] * centre[i];
    w11 += surround[i] * surround[i];
    w10 += surround[i] * centre[i];
  }
  if (std::fabs(w11) < 1.0f)
    w11 = 1.0f;
  // Gives the surround the centre's energy, so neighbours that were out of reach (all zeros) do
  // not make the block quieter.
  const float scale = std::sqrt(w00 / w11);
  float error = 0.0f;
  for (int i = 0; i < kBlock; ++i) {
    out[i] = scale * surround[i];
    error += (centre[i] - out[i]) * (centre[i] - out[i]);
  }
  if (error <= kAlpha * w00)
    return;
  // Too far: the mix of surround and centre at exactly the allowed error.
  w00 = std::max(w00, 1.0f);
  // Energy, relative to w00, of the part of the surround at right angles to the centre. Unless a
  // floor applied, a and b leave an error of (0.025 * 0.025 + 0.049375) * w00 = 0.05 * w00 and
  // keep the centre's energy.
  const float denom = (w11 * w00 - w10 * w10) / (w00 * w00);
  float a = 0.0f;
  float b = 1.0f;
  if (denom > 0.0001f) {
    a = std::sqrt((kAlpha - kAlpha * kAlpha / 4.0f) / denom);
    b = 1.0f - kAlpha / 2.0f - a * w10 / w00;
  }
  for (int i = 0; i < kBlock; ++i)
    out[i] = a * surround[i] + b * centre[i];
}

}  // namespace

// EnhanceBlock reads every period from the first call on, before a search has filled the older
// entries, so they need a starting value.
Enhancer::Enhancer() {
  std::fill(period_, period_ + kBlocks, 40.0f);
}

int Enhancer::Process(const float residual[kFrameSamples],
                      bool after_concealment,
                      float out[kFrameSamples]) {
  std::memmove(buffer_, buffer_ + kFrameSamples,
               sizeof(float) * (kBuffer - kFrameSamples));
  std::copy(residual, residual + kFrameSamples,
            buffer_ + kBuffer - kFrameSamples);
  std::memmove(period_, period_ + 2, sizeof(float) * (kBlocks - 2));

  // Pitch of the two newest blocks, searched at half rate.
  float down[kDownLength];
  for (int m = 0; m < kDownLength; ++m) {
    const int at = kDownStart + 3 + 2 * m;
    float sum = 0.0f;
    for (int j = 0; j < 7; ++j) {
      if (at - j < kBuffer)
        sum += kEnhLowPass[j] * buffer_[at - j];
    }
    down[m] = sum;
  }
  int lag = 10;
  for (int block = 0; block < 2; ++block) {
    // down + 60 falls on sample 480, where the newest frame starts. The longest lag, 59, reads
    // back to down[1]; lags 10 to 59 stand for periods of 20 to 118 samples.
    const float* target = down + 60 + 40 * block;
    lag = 10;
    float best = PositiveFit(target, target - lag, 40);
    for (int candidate = 11; candidate < 60; ++candidate) {
      const float fit = PositiveFit(target, target - candidate, 40);
      if (fit > best) {
        best = fit;
        lag = candidate;
      }
    }
    period_[kBlocks - 2 + block] = static_cast<float>(2 * lag);
  }

  // Must follow the pitch search, whose result it refines, and precede the enhancement, because
  // the samples it rewrites, 440 to 479, open the first block.
  if (after_concealment)
    SmoothSeam(residual);
  EnhanceBlock(kBuffer - kFrameSamples - kSubLength, out);
  EnhanceBlock(kBuffer - kFrameSamples - kSubLength + kBlock, out + kBlock);
  return 2 * lag;
}

void Enhancer::SmoothSeam(const float residual[kFrameSamples]) {
  constexpr int kSeam = kSubLength;
  constexpr int kNew = kBuffer - kFrameSamples;
  // The half-rate search yields even periods only, so the odd ones on both sides are tried too.
  // The furthest read is residual[158].
  const int pitch = static_cast<int>(period_[kBlocks - 2]);
  int lag = pitch - 1;
  float best = PositiveFit(residual, residual + lag, kSeam);
  for (int candidate = pitch; candidate <= pitch + 1; ++candidate) {
    const float fit = PositiveFit(residual, residual + candidate, kSeam);
    if (fit > best) {
      best = fit;
      lag = candidate;
    }
  }
  // Block 5 ends the concealed frame. Its period now comes from the new frame, and the first
  // EnhanceBlock call steps back by it.
  period_[kBlocks - 3] = static_cast<float>(lag);

  // The concealed frame's end as predicted one period later, no louder
  // than twice what was played, cross-faded towards the seam.
  float predicted[kSeam];
  float played_energy = 0.0f;
  float predicted_energy = 0.0f;
  for (int k = 0; k < kSeam; ++k) {
    predicted[k] = buffer_[kNew - kSeam + lag + k];
    played_energy += buffer_[kNew - 1 - k] * buffer_[kNew - 1 - k];
    predicted_energy += predicted[k] * predicted[k];
  }
  const float played = std::sqrt(played_energy / kSeam);
  const float prediction = std::sqrt(predicted_energy / kSeam);
  if (prediction > 2.0f * played && prediction > 0.0f) {
    const float gain = 2.0f * played / prediction;
    for (int k = 0; k < kSeam - 10; ++k)
      predicted[k] *= gain;
    // The last 10 values ramp from gain towards 1, easing the limit off at the seam: a gain of 0.5
    // runs 0.5, 0.55 and on to 0.95.
    for (int k = kSeam - 10; k < kSeam; ++k)
      predicted[k] *=
          static_cast<float>(k - kSeam + 10) * (1.0f - gain) / 10 + gain;
  }
  // Runs backwards from the seam: sample 479 keeps 1/41 of itself, sample 440 keeps 40/41.
  for (int i = 0; i < kSeam; ++i) {
    const float keep = static_cast<float>(i + 1) / (kSeam + 1);
    float& sample = buffer_[kNew - 1 - i];
    sample = sample * keep + (1.0f - keep) * predicted[kSeam - 1 - i];
  }
}

void Enhancer::EnhanceBlock(int centre, float* out) const {
  float places[kPlaces];
  float earlier[kPlaces];
  for (int i = 0; i < kPlaces; ++i) {
    places[i] = static_cast<float>(kBlock / 2 + kBlock * i);
    earlier[i] = places[i] - period_[i];
  }
  float sequence[kSequence][kBlock];
  float start[kSequence];
  int lag_of[kSequence];
  // For centre 440 the middle, 479.5, is nearer to 440 than to 520, so block 5 supplies the first
  // period.
  lag_of[kNeighbours] =
      Nearest(places, kPlaces, static_cast<float>(centre) + 39.5f);
  start[kNeighbours] = static_cast<float>(centre);
  std::copy(buffer_ + centre, buffer_ + centre + kBlock, sequence[kNeighbours]);
  for (int q = kNeighbours - 1; q >= 0; --q) {
    const float period = period_[lag_of[q + 1]];
    start[q] = start[q + 1] - period;
    lag_of[q] = Nearest(places, kPlaces, start[q] + 40.0f - period);
    // Refine searches about 2 samples either way, hence the margin. A neighbour out of reach
    // becomes silence.
    if (start[q] - 2.0f >= 0.0f)
      start[q] = Refine(buffer_, centre, start[q], sequence[q]);
    else
      std::fill(sequence[q], sequence[q] + kBlock, 0.0f);
  }
  for (int q = kNeighbours + 1; q < kSequence; ++q) {
    // Forwards, the period belongs to the block being reached: the one whose middle, moved back by
    // its own period, lies nearest the previous neighbour's middle.
    lag_of[q] = Nearest(earlier, kPlaces, start[q - 1] + 40.0f);
    start[q] = start[q - 1] + period_[lag_of[q]];
    if (start[q] + kBlock + 2.0f < kBuffer)
      start[q] = Refine(buffer_, centre, start[q], sequence[q]);
    else
      std::fill(sequence[q], sequence[q] + kBlock, 0.0f);
  }
  Smooth(sequence, out);
}

}  // namespace ilbc
