/*
 * Checks the inversion byte by byte and the lookup of effects by name. Both tests run tables of
 * cases, and SCOPED_TRACE names the case that fails. Picture and Bytes convert between plain
 * integers and the frame's char data, so the tables can show bytes as 0 to 255.
 */
#include "components/recorder/effect.h"

#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace component {
namespace {

VideoFrameData Picture(uint32 format,
                       uint32 width,
                       uint32 height,
                       int32 stride,
                       std::vector<int> bytes) {
  VideoFrameData frame;
  frame.format = format;
  frame.width = width;
  frame.height = height;
  frame.stride = stride;
  frame.key_frame = true;
  for (int byte : bytes)
    frame.data.push_back(static_cast<char>(byte));
  return frame;
}

std::vector<int> Bytes(const VideoFrameData& frame) {
  std::vector<int> bytes;
  // Going through unsigned char keeps the inverted 10 at 245; where char is signed it would
  // otherwise read as -11.
  for (char byte : frame.data)
    bytes.push_back(static_cast<unsigned char>(byte));
  return bytes;
}

// In the gap case a row takes 3 bytes and the stride is 4, so rows start at 0 and 4 and bytes 3
// and 7 stay zero. In the short case the second row would end at byte 8 of 6, so the loop stops
// before it.
TEST(EffectNegativeTest, InvertsEachRowWithinTheData) {
  const uint32 kRGBX = base::FourCharCode("RGBX");
  const struct {
    const char* what;
    VideoFrameData in;
    std::vector<int> out;
  } cases[] = {
      {"RGBX, the fourth byte too",
       Picture(kRGBX, 2, 1, 8, {10, 20, 30, 0, 10, 20, 30, 200}),
       {245, 235, 225, 255, 245, 235, 225, 55}},
      {"24-bit, the last bytes too",
       Picture(24, 1, 1, 3, {10, 20, 30}),
       {245, 235, 225}},
      {"24-bit rows with a gap after them",
       Picture(24, 1, 2, 4, {1, 2, 3, 9, 4, 5, 6, 9}),
       {254, 253, 252, 0, 251, 250, 249, 0}},
      {"rows without gaps when the stride is unknown",
       Picture(24, 2, 1, 0, {0, 0, 0, 255, 255, 255}),
       {255, 255, 255, 0, 0, 0}},
      {"a row the data lacks stays zero",
       Picture(kRGBX, 1, 2, 4, {1, 2, 3, 4, 5, 6}),
       {254, 253, 252, 251, 0, 0}},
      {"other formats give zeros",
       Picture(base::FourCharCode("PRGB"), 1, 1, 4, {10, 20, 30, 40}),
       {0, 0, 0, 0}},
  };
  EffectNegative negative;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VideoFrameData out;
    negative.Apply(c.in, out);
    EXPECT_EQ(Bytes(out), c.out);
    // The header fields are expected to match even for the format whose bytes come out as zeros.
    EXPECT_EQ(out.width, c.in.width);
    EXPECT_EQ(out.height, c.in.height);
    EXPECT_EQ(out.format, c.in.format);
    EXPECT_EQ(out.stride, c.in.stride);
    EXPECT_TRUE(out.key_frame);
  }
}

TEST(EffectTest, EffectsAreMadeByTheirExactNames) {
  EXPECT_EQ(Effect::GetEffectNames(), std::vector<std::string>{"Negative"});
  const struct {
    const char* name;
    bool made;
  } cases[] = {
      {"Negative", true},
      {"negative", false},
      {"Negative ", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer starts out holding an effect, so the failing names also prove that CreateEffect
    // clears it.
    std::unique_ptr<Effect> effect = std::make_unique<EffectNegative>();
    EXPECT_EQ(Effect::CreateEffect(c.name, &effect), c.made);
    ASSERT_EQ(effect != nullptr, c.made);
    if (!effect)
      continue;
    std::string name;
    std::string display_name;
    EXPECT_TRUE(effect->GetAttributes()->GetString("EffectName", &name));
    EXPECT_TRUE(
        effect->GetAttributes()->GetString("EffectDisplayName", &display_name));
    EXPECT_EQ(name, "Negative");
    EXPECT_EQ(display_name, "Negative effect");
  }
  // With nowhere to put the result, the call must fail even for a known name.
  EXPECT_FALSE(Effect::CreateEffect("Negative", nullptr));
}

}  // namespace
}  // namespace component
