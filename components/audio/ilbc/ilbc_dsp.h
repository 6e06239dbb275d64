// The signal processing both sides of the iLBC codec share: LSF decoding and
// interpolation into LPC filters, the adaptive codebook, the gains, the start
// state and the residual rebuilt block by block. The encoder runs the same
// reconstruction as the decoder so that both keep the same codebook memory.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_DSP_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_DSP_H_

#include "components/audio/ilbc/ilbc_frame.h"

namespace ilbc {

inline constexpr int kLpcLength = kOrder + 1;
inline constexpr int kCbMemory = 147;
inline constexpr int kExtraMemory = 85;
inline constexpr int kExtraLength = 2 * kSubLength - kStateShort;

// LPC filters of the four sub-blocks, a[0] = 1 each.
struct SubframeLpc {
  float a[kSubframes][kLpcLength];
};

void DequantizeLsf(const int index[3], float lsf[kOrder]);
// Keeps the LSFs ordered, apart and inside (0, pi) so the filter is stable.
void StabilizeLsf(float lsf[kOrder]);
void LsfToLpc(const float lsf[kOrder], float a[kLpcLength]);
// Sub-block filters interpolated from the previous frame's LSFs to these.
void InterpolateLpc(const float old_lsf[kOrder],
                    const float lsf[kOrder],
                    SubframeLpc* out);
// Multiplies a[k] by coef^k.
void BandwidthExpand(const float in[kLpcLength],
                     float coef,
                     float out[kLpcLength]);

// y[n] = x[n] - sum a[k] y[n-k], in place over `length` samples; the
// kOrder samples before `io` are the filter's history.
void AllPoleInPlace(float* io, int length, const float a[kLpcLength]);

// Number of vectors of the codebook built from `mem_length` samples.
int CodebookSize(int mem_length, int length);
// Codebook vector `index` (< CodebookSize) of `length` samples.
void CodebookVector(const float* mem,
                    int mem_length,
                    int index,
                    int length,
                    float* out);

// All CodebookSize vectors one after the other, for the encoder's search.
void CodebookVectors(const float* mem, int mem_length, int length, float* out);

float GainValue(int stage, int index, float previous_gain);

// Start state: the quantised samples back through the all-pass filter that
// the encoder applied before quantising (both done on a folded block).
void AllPassFold(const float* in,
                 int length,
                 const float a[kLpcLength],
                 float* out);
void ConstructState(int scale,
                    const int* index,
                    const float a[kLpcLength],
                    float* out);

// One codebook-coded block of the residual, in the order it is coded.
struct CodedBlock {
  const float* mem;  // the mem_length samples before the block, in order
  int mem_length;
  int length;
  int first;      // frame position of the block's first sample
  bool reversed;  // samples run backward in time from `first`
  int subframe;   // sub-block whose filter weights the search
  int slot;       // 0 for the start-state extension, then 1 and 2
  int* cb;
  int* gain;
};

class BlockSearch {
 public:
  // Chooses the block's indices before it is rebuilt.
  virtual void Search(const CodedBlock& block) = 0;

 protected:
  ~BlockSearch() = default;
};

// Rebuilds the frame's residual from its parameters; with `search`, each
// codebook block's indices are chosen just before that block is rebuilt.
void BuildResidual(FrameParams* params,
                   const SubframeLpc& lpc,
                   BlockSearch* search,
                   float residual[kFrameSamples]);

// Second-order section: y = z0 x + z1 x1 + z2 x2 - p1 y1 - p2 y2.
class Biquad {
 public:
  Biquad(const float zero[3], const float pole[3]) : zero_(zero), pole_(pole) {}
  void Run(const float* in, float* out, int length);

 private:
  const float* zero_;
  const float* pole_;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_DSP_H_
