// Fixed figures of the iLBC codec (RFC 3951): LSF codebooks, windows, gain and
// scalar quantiser tables, filters. Shared by the encoder and the decoder.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_TABLES_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_TABLES_H_

namespace ilbc {

// Split vector quantiser of the LSFs: three splits of 3, 3 and 4
// coefficients with 64, 128 and 128 entries, stored one after the other.
inline constexpr int kLsfSplits = 3;
inline constexpr int kLsfSplitDim[kLsfSplits] = {3, 3, 4};
inline constexpr int kLsfSplitSize[kLsfSplits] = {64, 128, 128};
extern const float kLsfCodebook[64 * 3 + 128 * 3 + 128 * 4];
extern const float kLsfMean[10];
// Weight of the previous frame's LSFs in each sub-block's interpolation.
extern const float kLsfWeight[4];

// LPC analysis: asymmetric window over 240 samples and lag window.
extern const float kLpcAsymWindow[240];
extern const float kLpcLagWindow[11];

// Start state: 3-bit scalar quantiser and the 6-bit table of log10 maxima.
extern const float kStateSq3[8];
extern const float kStateFrgq[64];

// Gain quantisers of the three codebook stages.
extern const float kGainSq5[32];
extern const float kGainSq4[16];
extern const float kGainSq3[8];

// Filter that builds the second half of each codebook from the memory.
extern const float kCbFilter[8];

// Input and output high-pass filters: numerator, denominator (a0 = 1).
extern const float kHpInZero[3];
extern const float kHpInPole[3];
extern const float kHpOutZero[3];
extern const float kHpOutPole[3];

// Enhancer: the four phases of its 4x up-sampling filter, 7 taps each, and
// the low-pass filter before its half-rate pitch search.
extern const float kEnhPolyphase[4][7];
extern const float kEnhLowPass[7];

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_TABLES_H_
