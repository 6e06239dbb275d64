// The parameters of one iLBC 20 ms frame and their 38-byte layout: each
// parameter's bits are spread over three classes of falling importance,
// most significant bits first, and the classes follow one another.
#ifndef COMPONENTS_AUDIO_ILBC_ILBC_FRAME_H_
#define COMPONENTS_AUDIO_ILBC_ILBC_FRAME_H_

#include <cstdint>

namespace ilbc {

inline constexpr int kFrameSamples = 160;
inline constexpr int kFrameBytes = 38;
inline constexpr int kSubframes = 4;
inline constexpr int kSubLength = 40;
inline constexpr int kOrder = 10;
inline constexpr int kStateShort = 57;
inline constexpr int kStages = 3;
// Coded sub-blocks besides the two that hold the start state.
inline constexpr int kCodedSubframes = 2;

struct FrameParams {
  int lsf[3] = {};
  int start = 0;  // 1..3: the start state lies in sub-blocks start-1, start
  int state_first = 0;  // 1: the short state opens those two sub-blocks
  int scale = 0;
  int state[kStateShort] = {};
  int extra_cb[kStages] = {};
  int extra_gain[kStages] = {};
  // Codebook indices as coded; stages 2 and 3 of the first sub-block are
  // narrowed to 7 bits by ToCodedIndices / FromCodedIndices.
  int cb[kCodedSubframes * kStages] = {};
  int gain[kCodedSubframes * kStages] = {};
};

void PackFrame(const FrameParams& params, uint8_t out[kFrameBytes]);
// False when the frame must be concealed instead (start state index 0 or
// the trailing bit set).
bool UnpackFrame(const uint8_t in[kFrameBytes], FrameParams* params);

// The 7-bit stages of the first coded sub-block reach only part of the
// 256-entry codebook; these map between codebook and coded indices.
void ToCodedIndices(int cb[kStages]);
void FromCodedIndices(int cb[kStages]);
// Whether a codebook index of that sub-block and stage can be coded.
bool Codable(int slot, int stage, int index);

}  // namespace ilbc

#endif  // COMPONENTS_AUDIO_ILBC_ILBC_FRAME_H_
