/*
 * Checks the scaler at two levels: the placement arithmetic through GetDrawingRect alone, and
 * whole conversions by reading single output pixels. The conversions draw synthetic pictures of
 * plain colours into targets whose other fields hold marker values, so both a misplaced edge and a
 * field written by mistake show up. The last test feeds bad pictures and bad target sizes to one
 * scaler and expects `out` to keep its defaults.
 */
#include "components/video/quartz_video_scaler.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/four_char_code.h"

namespace component {
namespace {

using base::FourCharCode;

// A uniformly coloured 'XRGB' picture.
VideoFrameData Picture(uint32 width, uint32 height, uint32 rgb = 0xFFFFFF) {
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = FourCharCode("XRGB");
  // The unused first byte is 0, so a scaler that took it for alpha would not give the opaque
  // pixels expected below. The stride keeps its default of 0, although the rows are tightly
  // packed.
  for (size_t i = 0; i < size_t{width} * height; ++i)
    frame.data.insert(frame.data.end(),
                      {0, char(rgb >> 16), char(rgb >> 8), char(rgb)});
  return frame;
}

VideoFrameData Target(uint32 width, uint32 height) {
  VideoFrameData out;
  out.width = width;
  out.height = height;
  // These three differ from the defaults so that a conversion that overwrote them would be
  // noticed.
  out.flags = 5;
  out.key_frame = true;
  out.timestamp = 77;
  return out;
}

uint32 PixelAt(const VideoFrameData& frame, size_t x, size_t y) {
  const char* p = &frame.data[y * frame.stride + x * 4];
  // The casts matter where char is signed: a byte of 0xFF would widen to 0xFFFFFFFF and swamp the
  // bytes above it.
  return uint32((unsigned char)p[0]) << 24 | uint32((unsigned char)p[1]) << 16 |
         uint32((unsigned char)p[2]) << 8 | (unsigned char)p[3];
}

constexpr uint32 kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// For 480x640 filling 320x240 the larger ratio is 2/3, so the height is 426.67 and the offset
// -93.33; they round separately to 427 and -93. Mode 7 stands for any unknown mode and gives an
// empty rectangle.
TEST(QuartzVideoScalerTest, DrawingRectangles) {
  struct Case {
    int mode;
    uint32 sw, sh, tw, th;
    cg::Rect rect;
  } cases[] = {
      {QuartzVideoScaler::kFit, 640, 480, 352, 288, {0, 12, 352, 264}},
      {QuartzVideoScaler::kFit, 480, 640, 320, 240, {70, 0, 180, 240}},
      {QuartzVideoScaler::kFit, 640, 480, 320, 240, {0, 0, 320, 240}},
      {QuartzVideoScaler::kFill, 640, 480, 352, 288, {-16, 0, 384, 288}},
      {QuartzVideoScaler::kFill, 480, 640, 320, 240, {0, -93, 320, 427}},
      {QuartzVideoScaler::kStretch, 480, 640, 352, 288, {0, 0, 352, 288}},
      {7, 640, 480, 352, 288, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const cg::Rect rect =
        QuartzVideoScaler(c.mode).GetDrawingRect(c.sw, c.sh, c.tw, c.th);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.sw << "x"
                                    << c.sh << " into " << c.tw << "x" << c.th);
    // Exact comparison of floats works here because the results are rounded to whole numbers.
    EXPECT_EQ(c.rect.x, rect.x);
    EXPECT_EQ(c.rect.y, rect.y);
    EXPECT_EQ(c.rect.width, rect.width);
    EXPECT_EQ(c.rect.height, rect.height);
  }
}

TEST(QuartzVideoScalerTest, FitLeavesOpaqueBlackBands) {
  QuartzVideoScaler scaler(QuartzVideoScaler::kFit);
  VideoFrameData out = Target(352, 288);
  ASSERT_TRUE(scaler.Convert(Picture(640, 480), out));
  EXPECT_EQ(FourCharCode("PRGB"), out.format);
  EXPECT_EQ(352 * 4, out.stride);
  EXPECT_EQ(352u * 288 * 4, out.data.size());
  EXPECT_EQ(5, out.flags);
  EXPECT_EQ(77, out.timestamp);
  EXPECT_TRUE(out.key_frame);
  // The picture covers rows 12 to 275 (12 + 264 = 276), so the rows on both sides of each edge are
  // read, at the first and last column to show that it spans the full width.
  for (size_t x : {size_t{0}, size_t{351}}) {
    EXPECT_EQ(kBlack, PixelAt(out, x, 0));
    EXPECT_EQ(kBlack, PixelAt(out, x, 11));
    EXPECT_EQ(kWhite, PixelAt(out, x, 12));
    EXPECT_EQ(kWhite, PixelAt(out, x, 275));
    EXPECT_EQ(kBlack, PixelAt(out, x, 276));
    EXPECT_EQ(kBlack, PixelAt(out, x, 287));
  }

  // A turned picture gets bands left and right.
  out = Target(320, 240);
  // The same scaler now gets another target size and must rebuild its context. The picture is 180
  // wide from column 70, so 250 is the first black column on the right.
  ASSERT_TRUE(scaler.Convert(Picture(480, 640), out));
  EXPECT_EQ(kBlack, PixelAt(out, 69, 100));
  EXPECT_EQ(kWhite, PixelAt(out, 70, 100));
  EXPECT_EQ(kWhite, PixelAt(out, 249, 100));
  EXPECT_EQ(kBlack, PixelAt(out, 250, 100));
}

TEST(QuartzVideoScalerTest, FillAndStretchCoverTheTarget) {
  for (int mode : {QuartzVideoScaler::kFill, QuartzVideoScaler::kStretch}) {
    QuartzVideoScaler scaler(mode);
    VideoFrameData out = Target(352, 288);
    ASSERT_TRUE(scaler.Convert(Picture(640, 480), out)) << mode;
    // `i` counts bytes: 1412 is pixel 353, which is column 1 of row 1.
    for (size_t i = 0; i < out.data.size(); i += 4) {
      ASSERT_EQ(kWhite, PixelAt(out, (i / 4) % 352, (i / 4) / 352))
          << "mode " << mode << " pixel " << i / 4;
    }
  }
}

TEST(QuartzVideoScalerTest, FillCutsTheOverhangEvenly) {
  // Left half red, right half blue: after the cut both still meet in the
  // middle and reach the edges.
  VideoFrameData in = Picture(640, 480, 0xFF0000);
  for (size_t y = 0; y < 480; ++y) {
    for (size_t x = 320; x < 640; ++x) {
      char* p = &in.data[(y * 640 + x) * 4];
      p[1] = 0;
      p[3] = '\xFF';
    }
  }
  QuartzVideoScaler scaler(QuartzVideoScaler::kFill);
  VideoFrameData out = Target(352, 288);
  ASSERT_TRUE(scaler.Convert(in, out));
  // The seam at source column 320 lands at 320 x 0.6 - 16 = 176. Columns 174 and 177 stay clear of
  // the pixels beside it, where smoothing may mix the colours.
  EXPECT_EQ(0xFFFF0000u, PixelAt(out, 0, 100));
  EXPECT_EQ(0xFFFF0000u, PixelAt(out, 174, 100));
  EXPECT_EQ(0xFF0000FFu, PixelAt(out, 177, 100));
  EXPECT_EQ(0xFF0000FFu, PixelAt(out, 351, 100));
}

TEST(QuartzVideoScalerTest, AnUnknownModeGivesBlack) {
  QuartzVideoScaler scaler(9);
  VideoFrameData out = Target(32, 24);
  // An unknown mode is no failure: the conversion succeeds with just the black fill.
  ASSERT_TRUE(scaler.Convert(Picture(64, 48), out));
  EXPECT_EQ(kBlack, PixelAt(out, 0, 0));
  EXPECT_EQ(kBlack, PixelAt(out, 16, 12));
}

TEST(QuartzVideoScalerTest, RefusesLeavingOutUntouched) {
  VideoFrameData bad_format = Picture(64, 48);
  bad_format.format = 0xFFFFFFFF;
  VideoFrameData short_data = Picture(64, 48);
  short_data.data.pop_back();
  VideoFrameData wide_stride = Picture(64, 48);
  // Rows of 260 bytes need 47 x 260 + 256 = 12476 bytes, but the data holds 48 x 256 = 12288.
  wide_stride.stride = 64 * 4 + 4;
  struct Case {
    const char* name;
    const VideoFrameData* in;
    uint32 tw, th;
  } cases[] = {
      {"format -1", &bad_format, 32, 24},
      {"short data", &short_data, 32, 24},
      {"stride past the data", &wide_stride, 32, 24},
      {"no target size", &bad_format, 0, 0},
      {"unset target size", &short_data, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  QuartzVideoScaler scaler(QuartzVideoScaler::kFit);
  for (const Case& c : cases) {
    VideoFrameData out = Target(c.tw, c.th);
    EXPECT_FALSE(scaler.Convert(*c.in, out)) << c.name;
    EXPECT_TRUE(out.data.empty()) << c.name;
    EXPECT_EQ(0xFFFFFFFF, out.format) << c.name;
    EXPECT_EQ(0, out.stride) << c.name;
  }
}

}  // namespace
}  // namespace component
