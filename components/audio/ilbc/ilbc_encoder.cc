/*
 * Compresses 160 samples into one frame by trying out what the decoder would rebuild. Speech is
 * high-passed, its spectral envelope is coded as LSFs, and the quantised filters turn it into a
 * residual. A stretch with high energy is quantised sample by sample, and the rest is searched
 * block by block inside BuildResidual, against the same memory the decoder will have. Filter
 * memories, the analysis buffer and two sets of previous LSFs persist between calls, so frames
 * must be encoded in order.
 */
#include "components/audio/ilbc/ilbc_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "components/audio/ilbc/ilbc_tables.h"

namespace ilbc {
namespace {

constexpr int kLookBack = 60;
constexpr int kWindow = 240;
// New samples enter at position 140 and the window covers 60 to 299, so each analysis sees 80 old
// samples and 160 new ones.
constexpr int kBufferLength = kLookBack + kWindow;
constexpr float kSynthesisChirp = 0.9025f;
constexpr float kWeightingChirp = 0.4222f;

void Autocorrelation(const float* x, int length, float r[kLpcLength]) {
  for (int lag = 0; lag <= kOrder; ++lag) {
    float sum = 0.0f;
    for (int n = lag; n < length; ++n)
      sum += x[n] * x[n - lag];
    r[lag] = sum;
  }
}

void LevinsonDurbin(const float r[kLpcLength], float a[kLpcLength]) {
  std::fill(a, a + kLpcLength, 0.0f);
  a[0] = 1.0f;
  // Silence leaves A(z) = 1, whose LSFs are the evenly spaced multiples of pi / 11, so it still
  // converts.
  if (r[0] < 1e-10f)
    return;
  float error = r[0];
  for (int m = 1; m <= kOrder; ++m) {
    float acc = r[m];
    for (int i = 1; i < m; ++i)
      acc += a[i] * r[m - i];
    const float k = -acc / error;
    // The update needs both a[i] and a[m - i] from the previous order, hence the copy.
    float next[kLpcLength];
    std::copy(a, a + kLpcLength, next);
    for (int i = 1; i < m; ++i)
      next[i] = a[i] + k * a[m - i];
    next[m] = k;
    std::copy(next, next + kLpcLength, a);
    error *= 1.0f - k * k;
    if (error <= 0.0f)
      return;
  }
}

// The symmetric polynomials P and Q of A, each with its trivial root
// divided out, evaluated as e^(j5w) P'(e^(jw)): both are real.
struct LspPolynomials {
  float p[6];
  float q[6];
};

LspPolynomials LspOf(const float a[kLpcLength]) {
  LspPolynomials out;
  float p_prev = 0.0f;
  float q_prev = 0.0f;
  // There is no a[11], so the mirror of a[0] is zero. Subtracting or adding the previous quotient
  // term divides by 1 + z^-1 or 1 - z^-1. The quotients are symmetric, so six terms describe all
  // eleven.
  for (int k = 0; k <= 5; ++k) {
    const float mirror = 11 - k <= kOrder ? a[11 - k] : 0.0f;
    out.p[k] = a[k] + mirror - p_prev;
    out.q[k] = a[k] - mirror + q_prev;
    p_prev = out.p[k];
    q_prev = out.q[k];
  }
  return out;
}

// c[5] + 2 sum c[k] cos((5 - k) w), the cosines from Chebyshev's
// recurrence on cos(w).
float Evaluate(const float c[6], float w) {
  const float x = std::cos(w);
  float t_prev = 1.0f;
  float t = x;
  float sum = c[5] + 2.0f * c[4] * t;
  for (int m = 2; m <= 5; ++m) {
    const float next = 2.0f * x * t - t_prev;
    t_prev = t;
    t = next;
    sum += 2.0f * c[5 - m] * t;
  }
  return sum;
}

// Roots of one polynomial in (0, pi), found on a grid and refined by
// bisection; false unless there are exactly five.
bool Roots(const float c[6], float roots[5]) {
  constexpr int kGrid = 512;
  constexpr float kStep = std::numbers::pi_v<float> / kGrid;
  int found = 0;
  float w0 = 0.0f;
  float v0 = Evaluate(c, w0);
  for (int i = 1; i <= kGrid; ++i) {
    const float w1 = kStep * static_cast<float>(i);
    const float v1 = Evaluate(c, w1);
    // Two roots inside one grid step, about 0.006 wide, cause no sign change, so the count falls
    // short and the result is false. Zero counts as positive, so a crossing exactly on a grid
    // point is found once.
    if ((v0 < 0.0f) != (v1 < 0.0f)) {
      if (found == 5)
        return false;
      float lo = w0, hi = w1, vlo = v0;
      for (int it = 0; it < 14; ++it) {
        const float mid = 0.5f * (lo + hi);
        const float vm = Evaluate(c, mid);
        if ((vm < 0.0f) == (vlo < 0.0f)) {
          lo = mid;
          vlo = vm;
        } else {
          hi = mid;
        }
      }
      roots[found++] = 0.5f * (lo + hi);
    }
    w0 = w1;
    v0 = v1;
  }
  return found == 5;
}

// LSFs of a, or false when the filter's roots cannot be separated.
bool LpcToLsf(const float a[kLpcLength], float lsf[kOrder]) {
  const LspPolynomials poly = LspOf(a);
  float p_roots[5];
  float q_roots[5];
  if (!Roots(poly.p, p_roots) || !Roots(poly.q, q_roots))
    return false;
  for (int i = 0; i < 5; ++i) {
    lsf[2 * i] = p_roots[i];
    lsf[2 * i + 1] = q_roots[i];
  }
  // The roots of P and Q alternate for a stable filter, P first; a set that does not is refused.
  for (int k = 1; k < kOrder; ++k) {
    if (lsf[k] <= lsf[k - 1])
      return false;
  }
  return true;
}

int Nearest(const float* table, int size, float x) {
  // The table must be ascending. Values beyond an end take the end entry, and a tie goes to the
  // lower one: 3 between 2 and 4 picks 2.
  const float* at = std::lower_bound(table, table + size, x);
  if (at == table)
    return 0;
  if (at == table + size)
    return size - 1;
  return (x - at[-1] <= at[0] - x) ? static_cast<int>(at - table) - 1
                                   : static_cast<int>(at - table);
}

void QuantizeLsf(const float lsf[kOrder], int index[3]) {
  int pos = 0;
  const float* book = kLsfCodebook;
  for (int split = 0; split < kLsfSplits; ++split) {
    const int dim = kLsfSplitDim[split];
    float best = 1e30f;
    for (int i = 0; i < kLsfSplitSize[split]; ++i) {
      float dist = 0.0f;
      for (int j = 0; j < dim; ++j) {
        const float d = lsf[pos + j] - book[i * dim + j];
        dist += d * d;
      }
      if (dist < best) {
        best = dist;
        index[split] = i;
      }
    }
    pos += dim;
    book += kLsfSplitSize[split] * dim;
  }
}

// Two neighbouring sub-blocks with the most residual energy hold the start
// state; middle positions are slightly preferred, as they leave shorter
// stretches to code on either side.
int ChooseStart(const float residual[kFrameSamples]) {
  constexpr float kPositionWeight[kSubframes - 1] = {0.9f, 1.0f, 0.9f};
  int best = 1;
  float best_energy = -1.0f;
  // Pair energies of 100, 95 and 100 weigh in at 90, 95 and 90, so the middle wins. Ties, silence
  // included, keep the earliest start.
  for (int start = 1; start < kSubframes; ++start) {
    float energy = 0.0f;
    for (int n = (start - 1) * kSubLength; n < (start + 1) * kSubLength; ++n)
      energy += residual[n] * residual[n];
    energy *= kPositionWeight[start - 1];
    if (energy > best_energy) {
      best_energy = energy;
      best = start;
    }
  }
  return best;
}

// Scalar quantisation of the start state in the all-pass domain, each
// sample chosen against the weighted error of the samples before it.
void QuantizeState(const float* residual,
                   const float synthesis[kLpcLength],
                   const SubframeLpc& weighting,
                   FrameParams* params) {
  float folded[kStateShort];
  AllPassFold(residual, kStateShort, synthesis, folded);
  float peak = 0.0f;
  for (float v : folded)
    peak = std::max(peak, std::fabs(v));
  // The floor of 10 keeps silence away from log10(0). The gain below brings the peak near 4.5, and
  // ConstructState divides it out again.
  params->scale = Nearest(kStateFrgq, 64, std::log10(std::max(peak, 10.0f)));
  const float gain = 4.5f / std::pow(10.0f, kStateFrgq[params->scale]);

  // Where the short state crosses from one sub-block's filter to the next.
  const int switch_at =
      params->state_first ? kSubLength : kSubLength - kExtraLength;
  const float* first = weighting.a[params->start - 1];
  const float* second = weighting.a[params->start];
  float target[kOrder + kStateShort] = {};
  float output[kOrder + kStateShort] = {};
  for (int n = 0; n < kStateShort; ++n)
    target[kOrder + n] = gain * folded[n];
  AllPoleInPlace(target + kOrder, switch_at, first);
  AllPoleInPlace(target + kOrder + switch_at, kStateShort - switch_at, second);
  // ringing is what the samples quantised so far add at n through the weighting filter. Only the
  // rest of the target is quantised, so each choice makes up for earlier errors, and output keeps
  // the sum as history for the next sample.
  for (int n = 0; n < kStateShort; ++n) {
    const float* w = n < switch_at ? first : second;
    float* out = output + kOrder + n;
    float ringing = 0.0f;
    for (int k = 1; k <= kOrder; ++k)
      ringing -= w[k] * out[-k];
    const int index = Nearest(kStateSq3, 8, target[kOrder + n] - ringing);
    params->state[n] = index;
    *out = kStateSq3[index] + ringing;
  }
}

// Three-stage search of each codebook block against the weighted residual.
class CodebookSearch : public BlockSearch {
 public:
  // Both arguments are held by address and must outlive the search.
  CodebookSearch(const float* residual, const SubframeLpc& weighting)
      : residual_(residual), weighting_(weighting) {}

  void Search(const CodedBlock& block) override {
    const int m = block.mem_length;
    const int length = block.length;
    // Memory and target through the weighting filter in one run, so the
    // target continues from the memory's filter state.
    float weighted[kOrder + kCbMemory + kSubLength] = {};
    float* mem = weighted + kOrder;
    float* target = mem + m;
    std::copy(block.mem, block.mem + m, mem);
    // The target is read in coding order, so a backward block is also filtered backward, in line
    // with its mirrored memory.
    for (int n = 0; n < length; ++n)
      target[n] = residual_[block.first + (block.reversed ? -n : n)];
    AllPoleInPlace(mem, m + length, weighting_.a[block.subframe]);

    const int size = CodebookSize(m, length);
    // These vectors are cut from the weighted memory but numbered as CodebookVector numbers those
    // of the plain memory, so an index found here stands for the same stretch when the block is
    // rebuilt.
    CodebookVectors(mem, m, length, vectors_);
    for (int i = 0; i < size; ++i) {
      const float* v = vectors_ + i * length;
      float e = 0.0f;
      for (int n = 0; n < length; ++n)
        e += v[n] * v[n];
      energy_[i] = e;
    }

    float previous = 1.0f;
    for (int stage = 0; stage < kStages; ++stage) {
      const float* table = stage == 0   ? kGainSq5
                           : stage == 1 ? kGainSq4
                                        : kGainSq3;
      const int levels = stage == 0 ? 32 : stage == 1 ? 16 : 8;
      // Must equal the scale inside GainValue, or the gain judged here would differ from the one
      // rebuilt.
      const float scale =
          stage == 0 ? 1.0f : std::max(std::fabs(previous), 0.1f);
      float best = -1e30f;
      int best_index = 0;
      int best_gain = 0;
      for (int i = 0; i < size; ++i) {
        if (!Codable(block.slot, stage, i))
          continue;
        const float* v = vectors_ + i * length;
        float c = 0.0f;
        for (int n = 0; n < length; ++n)
          c += target[n] * v[n];
        const float e = energy_[i];
        const float ideal = e > 1e-6f ? c / e : 0.0f;
        const int g = Nearest(table, levels, ideal / scale);
        const float gq = scale * table[g];
        // The drop in squared error when gq * v is taken off the target. With c = 6 and e = 4 the
        // ideal gain of 1.5 would save 9, while a quantised 1.25 saves 15 - 6.25 = 8.75. Ranking
        // by the quantised gain compares what each vector really achieves.
        const float gain_of_fit = 2.0f * gq * c - gq * gq * e;
        if (gain_of_fit > best) {
          best = gain_of_fit;
          best_index = i;
          best_gain = g;
        }
      }
      block.cb[stage] = best_index;
      block.gain[stage] = best_gain;
      previous = GainValue(stage, best_gain, previous);
      // The next stage fits what this one leaves over.
      const float* v = vectors_ + best_index * length;
      for (int n = 0; n < length; ++n)
        target[n] -= previous * v[n];
    }
  }

 private:
  const float* residual_;
  const SubframeLpc& weighting_;
  float vectors_[256 * kSubLength];
  float energy_[256];
};

}  // namespace

Encoder::Encoder() : high_pass_(kHpInZero, kHpInPole) {
  // lsf_quantised_old_ has to start from the same values as the decoder's lsf_old_, or the first
  // interpolated filters would differ.
  std::copy(kLsfMean, kLsfMean + kOrder, lsf_old_);
  std::copy(kLsfMean, kLsfMean + kOrder, lsf_quantised_old_);
}

void Encoder::AnalyseLsf(const float speech[kFrameSamples], float lsf[kOrder]) {
  std::copy(speech, speech + kFrameSamples,
            window_buffer_ + kBufferLength - kFrameSamples);
  float windowed[kWindow];
  for (int n = 0; n < kWindow; ++n)
    windowed[n] = window_buffer_[kLookBack + n] * kLpcAsymWindow[n];
  float r[kLpcLength];
  Autocorrelation(windowed, kWindow, r);
  for (int k = 0; k < kLpcLength; ++k)
    r[k] *= kLpcLagWindow[k];
  float a[kLpcLength];
  LevinsonDurbin(r, a);
  float expanded[kLpcLength];
  BandwidthExpand(a, kSynthesisChirp, expanded);
  // When no ten ascending LSFs can be found, those of the previous frame serve again.
  if (!LpcToLsf(expanded, lsf))
    std::copy(lsf_old_, lsf_old_ + kOrder, lsf);
  std::memmove(window_buffer_, window_buffer_ + kFrameSamples,
               sizeof(float) * (kBufferLength - kFrameSamples));
}

void Encoder::Encode(const float in[kFrameSamples], uint8_t out[kFrameBytes]) {
  float speech[kFrameSamples];
  high_pass_.Run(in, speech, kFrameSamples);

  FrameParams params;
  float lsf[kOrder];
  AnalyseLsf(speech, lsf);
  QuantizeLsf(lsf, params.lsf);
  float lsf_quantised[kOrder];
  DequantizeLsf(params.lsf, lsf_quantised);
  StabilizeLsf(lsf_quantised);
  SubframeLpc synthesis;
  // The synthesis filters use quantised LSFs because the decoder has only those. The weighting
  // only steers the encoder's choices, so it can use the exact ones.
  InterpolateLpc(lsf_quantised_old_, lsf_quantised, &synthesis);
  SubframeLpc weighting;
  InterpolateLpc(lsf_old_, lsf, &weighting);
  for (auto& a : weighting.a)
    BandwidthExpand(a, kWeightingChirp, a);
  // The old LSFs may be replaced only here, after AnalyseLsf and both interpolations have read
  // them.
  std::copy(lsf, lsf + kOrder, lsf_old_);
  std::copy(lsf_quantised, lsf_quantised + kOrder, lsf_quantised_old_);

  // Residual through A(z), the filter's memory carried across frames.
  float residual[kFrameSamples];
  for (int sub = 0; sub < kSubframes; ++sub) {
    const float* a = synthesis.a[sub];
    for (int n = sub * kSubLength; n < (sub + 1) * kSubLength; ++n) {
      float v = speech[n];
      for (int k = 1; k <= kOrder; ++k) {
        // For n = 0 and k = 1, at is -1, which picks the last stored sample of the previous frame.
        const int at = n - k;
        v += a[k] * (at >= 0 ? speech[at] : analysis_memory_[kOrder + at]);
      }
      residual[n] = v;
    }
  }
  std::copy(speech + kFrameSamples - kOrder, speech + kFrameSamples,
            analysis_memory_);

  params.start = ChooseStart(residual);
  const int base = (params.start - 1) * kSubLength;
  float head = 0.0f;
  float tail = 0.0f;
  // The short state sits at either end of the two sub-blocks. The end with more energy wins, and a
  // tie goes to the later one.
  for (int n = 0; n < kStateShort; ++n) {
    head += residual[base + n] * residual[base + n];
    tail +=
        residual[base + kExtraLength + n] * residual[base + kExtraLength + n];
  }
  params.state_first = head > tail ? 1 : 0;
  QuantizeState(residual + base + (params.state_first ? 0 : kExtraLength),
                synthesis.a[params.start - 1], weighting, &params);

  CodebookSearch search(residual, weighting);
  float decoded[kFrameSamples];
  // The search fills params.cb and params.gain during this call, which is what it is run for here.
  BuildResidual(&params, synthesis, &search, decoded);
  // BuildResidual works on plain indices, so they are converted only after it; the decoder
  // converts them back before rebuilding.
  ToCodedIndices(params.cb);
  PackFrame(params, out);
}

}  // namespace ilbc
