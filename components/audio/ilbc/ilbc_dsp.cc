/*
 * Rebuilds a frame's short-term filters and its residual from the transmitted indices. The LSFs
 * are looked up, spread apart, interpolated for each sub-block and then converted to filters. The
 * residual grows outward from the quantised start state: each later block is a sum of scaled
 * codebook vectors taken from samples already rebuilt, so the order of the blocks matters. An
 * encoder can hook its search into the same walk, which keeps its codebook memory equal to the
 * decoder's.
 */
#include "components/audio/ilbc/ilbc_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "components/audio/ilbc/ilbc_tables.h"

namespace ilbc {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Vectors of one codebook half: the memory's own segments, then (for
// 40-sample blocks) 20 vectors that repeat its last 20 to 39 samples.
int DirectCount(int mem_length, int length) {
  return mem_length - length + 1;
}
// With 147 samples of memory and 40-sample blocks there are 108 direct vectors and 20 repeated
// ones, 128 in each half.
int HalfSize(int mem_length, int length) {
  return DirectCount(mem_length, length) + (length == kSubLength ? 20 : 0);
}

void HalfVector(const float* mem, int m, int j, int length, float* out) {
  const int direct = DirectCount(m, length);
  // Vector 0 is the newest stretch of memory; each further one starts a sample earlier, down to
  // mem[0].
  if (j < direct) {
    std::memcpy(out, mem + m - length - j, sizeof(float) * length);
    return;
  }
  // A short lag repeated to fill the block, cross-faded over five samples.
  const int span = 2 * (j - direct) + length;
  const int lag = span / 2;
  const int fade = lag - 5;
  for (int n = 0; n < fade; ++n)
    out[n] = mem[m - lag + n];
  for (int n = fade; n < lag; ++n) {
    const float alpha = 0.2f * static_cast<float>(n - fade);
    out[n] = (1.0f - alpha) * mem[m - lag + n] + alpha * mem[m - span + n];
  }
  for (int n = lag; n < length; ++n)
    out[n] = mem[m - span + n];
}

// The memory through the codebook's 8-tap filter, centred so that the
// filtered sample p leans on mem[p-3 .. p+4].
void FilterMemory(const float* mem, int m, float* out) {
  for (int p = 0; p < m; ++p) {
    float sum = 0.0f;
    for (int j = 0; j < 8; ++j) {
      const int at = p - 3 + j;
      if (at >= 0 && at < m)
        sum += mem[at] * kCbFilter[7 - j];
    }
    out[p] = sum;
  }
}

void Construct(const CodedBlock& block, float* out) {
  float gain = 1.0f;
  float vector[kSubLength];
  std::fill(out, out + block.length, 0.0f);
  for (int stage = 0; stage < kStages; ++stage) {
    // From the second stage on, a gain is relative to the one before, so the stages must be
    // decoded in order.
    gain = GainValue(stage, block.gain[stage], gain);
    CodebookVector(block.mem, block.mem_length, block.cb[stage], block.length,
                   vector);
    for (int n = 0; n < block.length; ++n)
      out[n] += gain * vector[n];
  }
}

// Multiplies the polynomial p (degree `degree`) by 1 + c z^-1 + z^-2.
void MultiplySection(float* p, int degree, float c) {
  // Runs from the top down so that p[k - 1] and p[k - 2] still hold the old polynomial.
  for (int k = degree + 2; k >= 0; --k) {
    float v = k <= degree ? p[k] : 0.0f;
    if (k >= 1 && k - 1 <= degree)
      v += c * p[k - 1];
    if (k >= 2)
      v += p[k - 2];
    p[k] = v;
  }
}

}  // namespace

void DequantizeLsf(const int index[3], float lsf[kOrder]) {
  int pos = 0;
  const float* book = kLsfCodebook;
  for (int split = 0; split < kLsfSplits; ++split) {
    const int dim = kLsfSplitDim[split];
    for (int j = 0; j < dim; ++j)
      lsf[pos + j] = book[index[split] * dim + j];
    pos += dim;
    book += kLsfSplitSize[split] * dim;
  }
}

void StabilizeLsf(float lsf[kOrder]) {
  constexpr float kMinGap = 0.039f;
  constexpr float kPush = 0.0195f;
  constexpr float kLowest = 0.01f;
  constexpr float kHighest = 3.14f;
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < kOrder - 1; ++k) {
      // A close pair such as 0.50 and 0.52 becomes 0.4805 and 0.5395. A swapped pair gets only
      // 0.0195 between its members at first, which the second pass can then widen.
      if (lsf[k + 1] - lsf[k] < kMinGap) {
        if (lsf[k + 1] < lsf[k]) {
          lsf[k + 1] = lsf[k] + kPush;
        } else {
          lsf[k] -= kPush;
          lsf[k + 1] += kPush;
        }
      }
      lsf[k] = std::clamp(lsf[k], kLowest, kHighest);
    }
  }
}

void LsfToLpc(const float lsf_in[kOrder], float a[kLpcLength]) {
  float lsf[kOrder];
  std::copy(lsf_in, lsf_in + kOrder, lsf);
  if (lsf[0] <= 0.0f || lsf[kOrder - 1] >= kPi) {
    // Out of range: spread the frequencies evenly between safe ends.
    if (lsf[0] <= 0.0f)
      lsf[0] = 0.022f * 2 * kPi;
    if (lsf[kOrder - 1] >= kPi)
      lsf[kOrder - 1] = 0.499f * 2 * kPi;
    // The LSFs in between are discarded as well, not just the end that was out of range.
    const float step = (lsf[kOrder - 1] - lsf[0]) / (kOrder - 1);
    for (int k = 1; k < kOrder; ++k)
      lsf[k] = lsf[k - 1] + step;
  }
  // A(z) = (P(z) + Q(z)) / 2, P with the even LSFs and a root at z = -1,
  // Q with the odd ones and a root at z = 1.
  float p[kOrder + 2] = {1.0f, 1.0f};
  float q[kOrder + 2] = {1.0f, -1.0f};
  // Each round adds two degrees, from 1 up to 11. The z^-11 terms of P and Q are 1 and -1 and
  // cancel in the sum, which leaves degree 10.
  for (int i = 0; i < kOrder / 2; ++i) {
    MultiplySection(p, 2 * i + 1, -2.0f * std::cos(lsf[2 * i]));
    MultiplySection(q, 2 * i + 1, -2.0f * std::cos(lsf[2 * i + 1]));
  }
  for (int k = 0; k < kLpcLength; ++k)
    a[k] = 0.5f * (p[k] + q[k]);
  a[0] = 1.0f;
}

void InterpolateLpc(const float old_lsf[kOrder],
                    const float lsf[kOrder],
                    SubframeLpc* out) {
  for (int sub = 0; sub < kSubframes; ++sub) {
    // Mixing LSFs instead of filter coefficients matters: with weights from 0 to 1, two ordered
    // sets give another ordered set, and so a stable filter.
    const float w = kLsfWeight[sub];
    float mixed[kOrder];
    for (int k = 0; k < kOrder; ++k)
      mixed[k] = w * old_lsf[k] + (1.0f - w) * lsf[k];
    LsfToLpc(mixed, out->a[sub]);
  }
}

void BandwidthExpand(const float in[kLpcLength],
                     float coef,
                     float out[kLpcLength]) {
  // Each output depends on its own input alone, so in and out may be the same array.
  float chirp = 1.0f;
  for (int k = 0; k < kLpcLength; ++k) {
    out[k] = chirp * in[k];
    chirp *= coef;
  }
}

void AllPoleInPlace(float* io, int length, const float a[kLpcLength]) {
  // History is read from io itself, so back-to-back calls on adjoining samples carry on without a
  // break even when the filter changes.
  for (int n = 0; n < length; ++n) {
    float v = io[n];
    for (int k = 1; k <= kOrder; ++k)
      v -= a[k] * io[n - k];
    io[n] = v;
  }
}

int CodebookSize(int mem_length, int length) {
  return 2 * HalfSize(mem_length, length);
}

void CodebookVector(const float* mem,
                    int mem_length,
                    int index,
                    int length,
                    float* out) {
  const int half = HalfSize(mem_length, length);
  if (index < half) {
    HalfVector(mem, mem_length, index, length, out);
    return;
  }
  float filtered[kCbMemory];
  FilterMemory(mem, mem_length, filtered);
  HalfVector(filtered, mem_length, index - half, length, out);
}

void CodebookVectors(const float* mem, int mem_length, int length, float* out) {
  // The layout must match the numbering in CodebookVector, since a position in this list is used
  // as the index to rebuild from.
  const int half = HalfSize(mem_length, length);
  float filtered[kCbMemory];
  FilterMemory(mem, mem_length, filtered);
  for (int j = 0; j < half; ++j) {
    HalfVector(mem, mem_length, j, length, out + j * length);
    HalfVector(filtered, mem_length, j, length, out + (half + j) * length);
  }
}

// Stage 0 is absolute. Later stages scale by the magnitude of the previous gain, so -0.5 gives a
// scale of 0.5; the floor of 0.1 keeps a tiny gain from silencing the stages after it.
float GainValue(int stage, int index, float previous_gain) {
  const float scale = std::max(std::fabs(previous_gain), 0.1f);
  if (stage == 0)
    return kGainSq5[index];
  return scale * (stage == 1 ? kGainSq4[index] : kGainSq3[index]);
}

void AllPassFold(const float* in,
                 int length,
                 const float a[kLpcLength],
                 float* out) {
  // H(z) = z^-10 A(1/z) / A(z) over the block and as long a tail, the tail
  // folded back onto the block.
  float x[kOrder + 2 * kStateShort] = {};
  float y[kOrder + 2 * kStateShort] = {};
  std::copy(in, in + length, x + kOrder);
  // x is zero past the block, so the second half of y is the filter ringing out.
  for (int n = kOrder; n < kOrder + 2 * length; ++n) {
    float v = 0.0f;
    for (int k = 0; k <= kOrder; ++k)
      v += a[kOrder - k] * x[n - k];
    for (int k = 1; k <= kOrder; ++k)
      v -= a[k] * y[n - k];
    y[n] = v;
  }
  for (int n = 0; n < length; ++n)
    out[n] = y[kOrder + n] + y[kOrder + length + n];
}

void ConstructState(int scale,
                    const int* index,
                    const float a[kLpcLength],
                    float* out) {
  // Undoes the gain of 4.5 / 10^kStateFrgq[scale] that the encoder applied.
  const float max_value = std::pow(10.0f, kStateFrgq[scale]) / 4.5f;
  float reversed[kStateShort];
  // Reversing time before and after the all-pass turns its phase shift into the opposite one,
  // which counters the encoder's.
  for (int n = 0; n < kStateShort; ++n)
    reversed[n] = max_value * kStateSq3[index[kStateShort - 1 - n]];
  float folded[kStateShort];
  AllPassFold(reversed, kStateShort, a, folded);
  for (int n = 0; n < kStateShort; ++n)
    out[n] = folded[kStateShort - 1 - n];
}

void BuildResidual(FrameParams* params,
                   const SubframeLpc& lpc,
                   BlockSearch* search,
                   float residual[kFrameSamples]) {
  const int start = params->start;
  const int state_pos =
      (start - 1) * kSubLength + (params->state_first ? 0 : kExtraLength);
  ConstructState(params->scale, params->state, lpc.a[start - 1],
                 residual + state_pos);

  float mem[kCbMemory];
  float block_out[kSubLength];
  // The search writes through block.cb and block.gain, which Construct then reads, so it has to
  // run first. block_out stays in coding order, backward for a reversed block, ready to be
  // appended to mem.
  auto code = [&](CodedBlock block) {
    if (search)
      search->Search(block);
    Construct(block, block_out);
    for (int n = 0; n < block.length; ++n)
      residual[block.first + (block.reversed ? -n : n)] = block_out[n];
  };

  // The rest of the two start sub-blocks, after or before the short state.
  std::fill(mem, mem + kCbMemory, 0.0f);
  if (params->state_first) {
    std::copy(residual + state_pos, residual + state_pos + kStateShort,
              mem + kCbMemory - kStateShort);
    code({mem + kCbMemory - kExtraMemory, kExtraMemory, kExtraLength,
          state_pos + kStateShort, false, start, 0, params->extra_cb,
          params->extra_gain});
  } else {
    // Mirrored, so that the state sample next to the block comes last in mem, as a backward block
    // needs.
    for (int k = 0; k < kStateShort; ++k)
      mem[kCbMemory - 1 - k] = residual[state_pos + k];
    code({mem + kCbMemory - kExtraMemory, kExtraMemory, kExtraLength,
          state_pos - 1, true, start - 1, 0, params->extra_cb,
          params->extra_gain});
  }

  // Two blocks follow whatever the start: start 1 codes sub-blocks 2 and 3, start 2 codes 3 and
  // then 0, start 3 codes 1 and then 0.
  int coded = 0;
  // Sub-blocks after the start state, forward in time.
  std::fill(mem, mem + kCbMemory, 0.0f);
  std::copy(residual + (start - 1) * kSubLength,
            residual + (start + 1) * kSubLength,
            mem + kCbMemory - 2 * kSubLength);
  for (int sub = start + 1; sub < kSubframes; ++sub, ++coded) {
    code({mem, kCbMemory, kSubLength, sub * kSubLength, false, sub, coded + 1,
          params->cb + coded * kStages, params->gain + coded * kStages});
    std::memmove(mem, mem + kSubLength,
                 sizeof(float) * (kCbMemory - kSubLength));
    std::copy(block_out, block_out + kSubLength, mem + kCbMemory - kSubLength);
  }

  // Sub-blocks before it, backward in time from the start state.
  if (start > 1) {
    std::fill(mem, mem + kCbMemory, 0.0f);
    // With start 2 the 120 samples from position 40 onward are known by now; with start 3, the
    // last 80.
    const int known =
        std::min(kCbMemory, kSubLength * (kSubframes + 1 - start));
    for (int k = 0; k < known; ++k)
      mem[kCbMemory - 1 - k] = residual[(start - 1) * kSubLength + k];
    for (int sub = start - 2; sub >= 0; --sub, ++coded) {
      code({mem, kCbMemory, kSubLength, sub * kSubLength + kSubLength - 1, true,
            sub, coded + 1, params->cb + coded * kStages,
            params->gain + coded * kStages});
      std::memmove(mem, mem + kSubLength,
                   sizeof(float) * (kCbMemory - kSubLength));
      std::copy(block_out, block_out + kSubLength,
                mem + kCbMemory - kSubLength);
    }
  }
}

void Biquad::Run(const float* in, float* out, int length) {
  for (int n = 0; n < length; ++n) {
    const float x = in[n];
    const float y = zero_[0] * x + zero_[1] * x1_ + zero_[2] * x2_ -
                    pole_[1] * y1_ - pole_[2] * y2_;
    // The history outlives the call, so a signal can be filtered piece by piece. Reading x before
    // writing out[n] lets in and out be the same array.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    out[n] = y;
  }
}

}  // namespace ilbc
