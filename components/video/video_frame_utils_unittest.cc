/*
 * Draws a 3x2 picture of six distinct colours through each utility and compares the pixel order
 * that comes out, so a wrong direction, a mirrored result or a swapped size shows at once. The
 * angle lookup is tested apart from any drawing. Damaged input must be refused by all three
 * utilities with `out` still at its defaults.
 */
#include "components/video/video_frame_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/four_char_code.h"

namespace component {
namespace {

using base::FourCharCode;

constexpr uint32 A = 0x110000, B = 0x220000, C = 0x330000, D = 0x440000,
                 E = 0x550000, F = 0x660000;

// A picture of 0xRRGGBB pixels in the given 4-byte layout ('XRGB' or 32).
VideoFrameData Picture(uint32 width,
                       const std::vector<uint32>& pixels,
                       uint32 format = FourCharCode("XRGB")) {
  VideoFrameData frame;
  frame.width = width;
  frame.height = static_cast<uint32>(pixels.size() / width);
  frame.format = format;
  // Bit 0 is set here, so a utility that read the picture's flags instead of its argument would
  // make a quarter turn where another is expected.
  frame.flags = 9;
  for (uint32 p : pixels)
    frame.data.insert(frame.data.end(),
                      {'\xFF', char(p >> 16), char(p >> 8), char(p)});
  return frame;
}

std::vector<uint32> Pixels(const VideoFrameData& frame) {
  std::vector<uint32> pixels;
  for (size_t y = 0; y < frame.height; ++y) {
    for (size_t x = 0; x < frame.width; ++x) {
      const char* p = &frame.data[y * frame.stride + x * 4];
      // The first byte is left out, so 'XRGB' and 'PRGB' results compare alike.
      pixels.push_back(uint32((unsigned char)p[1]) << 16 |
                       uint32((unsigned char)p[2]) << 8 | (unsigned char)p[3]);
    }
  }
  return pixels;
}

// 3, 6 and 7 set several turn bits and show that the lowest one decides; 0x14 shows that bits
// above the low four do not disturb the turn.
TEST(VideoFrameUtilsTest, AngleForFlags) {
  struct Case {
    int flags;
    float angle;
  } cases[] = {{0, 0},           {1, 1.5707964f}, {2, 3.1415927f},
               {4, 4.712389f},   {3, 1.5707964f}, {6, 3.1415927f},
               {8, 0},           {16, 0},         {7, 1.5707964f},
               {0x14, 4.712389f}};
  for (const Case& c : cases)
    EXPECT_EQ(c.angle, RotateAngleForFlags(c.flags)) << c.flags;
}

TEST(VideoFrameUtilsTest, RotateFlipFrameTurnsIntoTheTurnedSize) {
  // A B C
  // D E F
  const VideoFrameData in = Picture(3, {A, B, C, D, E, F});
  struct Case {
    int flags;
    uint32 width, height;
    std::vector<uint32> pixels;
  } cases[] = {
      {1, 2, 3, {C, F, B, E, A, D}},
      {2, 3, 2, {F, E, D, C, B, A}},
      {4, 2, 3, {D, A, E, B, F, C}},
      {8, 3, 2, {A, B, C, D, E, F}},
  };
  // The quarter turn is counterclockwise: the right column, C over F, becomes the top row C F.
  for (const Case& c : cases) {
    VideoFrameData out;
    ASSERT_TRUE(RotateFlipFrame(in, out, c.flags)) << c.flags;
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.height, out.height);
    EXPECT_EQ(static_cast<int32>(c.width * 4), out.stride);
    EXPECT_EQ(FourCharCode("XRGB"), out.format);
    EXPECT_EQ(c.pixels, Pixels(out)) << c.flags;
    EXPECT_EQ(0, out.flags);  // not its business
  }
}

TEST(VideoFrameUtilsTest, RotateFrameTakesDegreesAndKeepsTheSize) {
  VideoFrameData out;
  // A half turn fits the same 3x2 size, so no pixel is lost and the order is simply reversed.
  ASSERT_TRUE(RotateFrame(180, Picture(3, {A, B, C, D, E, F}, 32), out));
  EXPECT_EQ(3u, out.width);
  EXPECT_EQ(2u, out.height);
  EXPECT_EQ(FourCharCode("XRGB"), out.format);
  EXPECT_EQ((std::vector<uint32>{F, E, D, C, B, A}), Pixels(out));
}

TEST(VideoFrameUtilsTest, FlipFrameXMirrors) {
  VideoFrameData out;
  ASSERT_TRUE(FlipFrameX(Picture(3, {A, B, C, D, E, F}), out));
  EXPECT_EQ(FourCharCode("PRGB"), out.format);
  // Each row is reversed while the rows keep their places, unlike the half turn above.
  EXPECT_EQ((std::vector<uint32>{C, B, A, F, E, D}), Pixels(out));
}

TEST(VideoFrameUtilsTest, RefuseUndrawablePictures) {
  VideoFrameData bad = Picture(3, {A, B, C, D, E, F});
  // One byte short of the 3 x 2 x 4 = 24 that the pixels need.
  bad.data.pop_back();
  VideoFrameData out;
  EXPECT_FALSE(RotateFrame(90, bad, out));
  EXPECT_FALSE(RotateFlipFrame(bad, out, 1));
  EXPECT_FALSE(FlipFrameX(bad, out));
  EXPECT_TRUE(out.data.empty());
  EXPECT_EQ(0xFFFFFFFF, out.width);
}

}  // namespace
}  // namespace component
