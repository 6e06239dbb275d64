/*
 * Codes a 1000 Hz tone and decodes it again, feeding lengths that don't end on a frame to show
 * that the remainder is dropped both ways.
 */
#include "LumoraiPhone/Sources/audio/ilbc_audio_coders.h"

#include <vector>

#include "base/basictypes.h"
#include "components/audio/tone_test_util.h"
#include "gtest/gtest.h"

namespace phone {
namespace {

TEST(IlbcAudioCodersTest, WholeFramesOnlyBothWays) {
  // Three 20 ms blocks, so three frames of 38 bytes.
  std::vector<int16> tone(3 * 160);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] =
        component::test::ToneSample(5000, 1000, 8000, static_cast<int64>(i));
  iLBCAudioEncoder encoder;
  // A block and a half: one frame.
  const std::vector<uint8>* frames = encoder.encodeBytes(tone.data(), 480);
  ASSERT_TRUE(frames);
  EXPECT_EQ(38u, encoder.sizeBytes());
  frames = encoder.encodeBytes(tone.data(), tone.size() * 2);
  ASSERT_TRUE(frames);
  ASSERT_EQ(3 * 38u, frames->size());

  iLBCAudioDecoder decoder;
  const std::vector<uint8> coded = *frames;
  // Two frames and some bytes of a third: two frames' samples.
  const std::vector<uint8>* pcm = decoder.decodeBytes(coded.data(), 100);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(640u, decoder.sizeBytes());
  pcm = decoder.decodeData(coded);
  ASSERT_TRUE(pcm);
  ASSERT_EQ(960u, pcm->size());
  // Measured from byte 320 on, past the first decoded frame, where the tone may not yet have
  // settled.
  const component::test::Tone heard =
      component::test::MeasureTone(pcm->data() + 320, 320, 8000, 1000);
  EXPECT_GT(heard.purity, 0.9);
  // One byte short of a frame: a non-null result with nothing in it.
  EXPECT_TRUE(decoder.decodeBytes(coded.data(), 37));
  EXPECT_EQ(0u, decoder.sizeBytes());
}

}  // namespace
}  // namespace phone
