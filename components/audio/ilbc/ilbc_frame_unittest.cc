/*
 * Checks that a filled frame survives packing and unpacking, that frames marked unusable are
 * refused, and that codable indices survive narrowing to 7 bits and back.
 */
#include "components/audio/ilbc/ilbc_frame.h"

#include <cstring>

#include "gtest/gtest.h"

namespace ilbc {
namespace {

// Each value must fit its field's width, since PackFrame masks off higher bits and the round trip
// would then fail.
FrameParams Sample() {
  FrameParams p;
  p.lsf[0] = 63;
  p.lsf[1] = 1;
  p.lsf[2] = 100;
  p.start = 3;
  p.state_first = 1;
  p.scale = 42;
  for (int k = 0; k < kStateShort; ++k)
    p.state[k] = k % 8;
  const int extra[] = {125, 64, 3};
  const int extra_gain[] = {31, 9, 5};
  const int cb[] = {255, 127, 44, 0, 200, 128};
  const int gain[] = {17, 15, 7, 1, 2, 3};
  std::memcpy(p.extra_cb, extra, sizeof(extra));
  std::memcpy(p.extra_gain, extra_gain, sizeof(extra_gain));
  std::memcpy(p.cb, cb, sizeof(cb));
  std::memcpy(p.gain, gain, sizeof(gain));
  return p;
}

TEST(IlbcFrameTest, PackedParametersUnpackUnchanged) {
  const FrameParams p = Sample();
  uint8_t bytes[kFrameBytes];
  PackFrame(p, bytes);
  // The first class opens with the LSF indices, most significant bits first.
  EXPECT_EQ(63 << 2 | 0, bytes[0]);
  EXPECT_EQ(0, bytes[kFrameBytes - 1] & 1);
  FrameParams q;
  ASSERT_TRUE(UnpackFrame(bytes, &q));
  // A bytewise comparison works because FrameParams holds nothing but ints, with no padding
  // between them.
  EXPECT_EQ(0, std::memcmp(&p, &q, sizeof(p)));
}

TEST(IlbcFrameTest, FramesWithoutStartStateAreRefused) {
  FrameParams p = Sample();
  uint8_t bytes[kFrameBytes];
  p.start = 0;
  PackFrame(p, bytes);
  FrameParams q;
  EXPECT_FALSE(UnpackFrame(bytes, &q));
  // A valid start index leaves the trailing bit as the sole reason for refusal.
  p.start = 1;
  PackFrame(p, bytes);
  bytes[kFrameBytes - 1] |= 1;
  EXPECT_FALSE(UnpackFrame(bytes, &q));
}

TEST(IlbcFrameTest, NarrowedIndicesMapBack) {
  for (int index = 0; index < 256; ++index) {
    // Half of the 256 indices are skipped here, as they have no 7-bit form.
    if (!Codable(1, 1, index))
      continue;
    int cb[kStages] = {0, index, index};
    ToCodedIndices(cb);
    EXPECT_LT(cb[1], 128);
    FromCodedIndices(cb);
    EXPECT_EQ(index, cb[1]);
  }
}

}  // namespace
}  // namespace ilbc
