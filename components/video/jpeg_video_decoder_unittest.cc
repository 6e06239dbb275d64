/*
 * Tests the JPEG decoder and, on its output, the rotator that applies the turn asked for in the
 * flags. A four-colour JPEG is built in memory, wrapped as a frame, decoded and in part turned;
 * sampling near the corners then shows which way the picture lies. Further tests feed the rotator
 * hand-made pixels, to check the formats it reads and the geometries it refuses. Refusals are
 * checked by comparing the output frame with a copy taken before the call.
 */
#include "components/video/jpeg_video_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/quartz_utils.h"
#include "base/test/scoped_log_capture.h"
#include "components/video/quartz_video_rotator.h"

namespace component {
namespace {

using base::FourCharCode;

constexpr uint32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                 kWhite = 0xFFFFFF;

// A 640x480 JPEG whose quarters are red (top left), green (top right), blue
// (bottom left) and white (bottom right).
std::vector<char> CornersJpeg() {
  std::vector<char> rgb;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32 c =
          y < 240 ? (x < 320 ? kRed : kGreen) : (x < 320 ? kBlue : kWhite);
      rgb.insert(rgb.end(), {char(c >> 16), char(c >> 8), char(c)});
    }
  }
  auto image = quartz_utils::ImageCreateFromBytesRGB(
      {640, 480}, 0, rgb.data(), static_cast<int>(rgb.size()));
  // JPEG is lossy, so the decoded colours are only near the four originals; CornerColour rounds
  // them back.
  return *quartz_utils::JPEGRepresentation(image.get(), 0.9f);
}

// States the true size of CornersJpeg; a test that needs a wrong size changes the frame
// afterwards.
VideoFrameData JpegFrame(std::vector<char> jpeg, int flags = 0) {
  VideoFrameData frame;
  frame.width = 640;
  frame.height = 480;
  frame.key_frame = true;
  frame.format = FourCharCode("jpeg");
  frame.data = std::move(jpeg);
  frame.flags = flags;
  frame.timestamp = 123456789012;
  return frame;
}

// The colour 8 pixels in from a corner of a 4-byte-per-pixel picture, as
// 0xRRGGBB, rounded to full or empty channels to absorb JPEG noise.
uint32 CornerColour(const VideoFrameData& frame,
                    bool bottom,
                    bool right,
                    int red_offset) {
  // Width - 9 leaves eight columns to the right, as x = 8 leaves eight to the left: 631 in a 640
  // wide picture.
  const size_t x = right ? frame.width - 9 : 8;
  const size_t y = bottom ? frame.height - 9 : 8;
  // The red offset skips a leading alpha byte: 0 for 'RGBX', 1 for 'PRGB'. Green and blue must
  // follow red directly.
  const char* p = &frame.data[y * frame.stride + x * 4 + red_offset];
  uint32 colour = 0;
  for (int c = 0; c < 3; ++c)
    colour = colour << 8 | ((unsigned char)p[c] > 128 ? 0xFF : 0);
  return colour;
}

// The fields are listed by hand, so one added to VideoFrameData goes unchecked until it is added
// here.
bool SameFrame(const VideoFrameData& a, const VideoFrameData& b) {
  return a.width == b.width && a.height == b.height &&
         a.key_frame == b.key_frame && a.format == b.format &&
         a.data == b.data && a.flags == b.flags && a.stride == b.stride &&
         a.timestamp == b.timestamp;
}

TEST(JPEGVideoDecoderTest, DecodesToRgbx) {
  JPEGVideoDecoder decoder;
  VideoFrameData out;
  // Flags 0x13 include turn bits. The decoder must hand them on unapplied, so red is still
  // expected at the top left.
  ASSERT_TRUE(decoder.Decode(JpegFrame(CornersJpeg(), 0x13), out));
  EXPECT_EQ(640u, out.width);
  EXPECT_EQ(480u, out.height);
  EXPECT_EQ(2560, out.stride);
  EXPECT_EQ(FourCharCode("RGBX"), out.format);
  EXPECT_EQ(640u * 480 * 4, out.data.size());
  EXPECT_TRUE(out.key_frame);
  EXPECT_EQ(0x13, out.flags);
  EXPECT_EQ(123456789012, out.timestamp);
  EXPECT_EQ(kRed, CornerColour(out, false, false, 0));
  EXPECT_EQ(kWhite, CornerColour(out, true, true, 0));
}

TEST(JPEGVideoDecoderTest, UsesTheJpegsOwnSizeAndWarnsOnce) {
  // Set up before decoding so that it catches the warning. The decoder outlives the loop, which is
  // why the second picture must add no line.
  base::test::ScopedLogCapture capture;
  JPEGVideoDecoder decoder;
  VideoFrameData stated = JpegFrame(CornersJpeg());
  stated.width = 1280;
  stated.height = 960;
  for (int i = 0; i < 2; ++i) {
    VideoFrameData out;
    ASSERT_TRUE(decoder.Decode(stated, out));
    EXPECT_EQ(640u, out.width);
    EXPECT_EQ(480u, out.height);
    EXPECT_EQ(640u * 480 * 4, out.data.size());
  }
  const std::vector<std::string> lines = capture.Messages();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(
      "WARNING Picture stated as 1280x960 holds a 640x480 JPEG; using the "
      "JPEG's size",
      lines[0]);
}

TEST(JPEGVideoDecoderTest, RefusesBadDataLeavingOutUntouched) {
  std::vector<char> huge = CornersJpeg();
  // Rewrite the frame header's size to 65535 x 65535.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    // FF C0 starts a baseline frame header: two length bytes, one precision byte, then height at i
    // + 5 and width at i + 7, two bytes each. Filling these four with FF states 65535 x 65535,
    // beyond the 8192 limit. The loop bound keeps i + 8 inside the data.
    if ((unsigned char)huge[i] == 0xFF && (unsigned char)huge[i + 1] == 0xC0) {
      for (size_t k = i + 5; k < i + 9; ++k)
        huge[k] = '\xFF';
      break;
    }
  }
  // Keeps the two bytes of the start marker and fills the remaining 298 with a pattern (14, 21, 28
  // and so on), so the data opens like a JPEG but no valid header follows.
  std::vector<char> corrupt = CornersJpeg();
  corrupt.resize(300);
  for (size_t i = 2; i < corrupt.size(); ++i)
    corrupt[i] = static_cast<char>(i * 7);
  // The cases fail no later than the headers. Damage further in could change the pixels of the
  // output and would not fit the check below.
  const std::vector<char> cases[] = {{}, corrupt, huge, {'\xFF', '\xD8'}};
  for (const std::vector<char>& bytes : cases) {
    JPEGVideoDecoder decoder;
    VideoFrameData out;
    // Some content to lose, so that clearing or resizing the buffer shows up.
    out.data = {1, 2, 3};
    const VideoFrameData before = out;
    EXPECT_FALSE(decoder.Decode(JpegFrame(bytes), out)) << bytes.size();
    EXPECT_TRUE(SameFrame(before, out));
  }
}

// Decoded, then turned as the flags ask.
TEST(QuartzVideoRotatorTest, TurnsTheDecodedPicture) {
  const std::vector<char> jpeg = CornersJpeg();
  // Bit 0 asks for a quarter turn counter-clockwise, bit 1 for a half turn and bit 2 for a quarter
  // turn clockwise; the lowest set bit wins. With flags 1 the green top right corner moves to the
  // top left and 640x480 becomes 480x640. The low four bits are cleared afterwards, even for 8,
  // which turns nothing, while higher ones stay: 0x31 becomes 0x30.
  struct Case {
    int flags;
    uint32 width, height;
    int flags_after;
    // Top left, top right, bottom left, bottom right.
    uint32 corners[4];
  } cases[] = {
      {1, 480, 640, 0, {kGreen, kWhite, kRed, kBlue}},
      {2, 640, 480, 0, {kWhite, kBlue, kGreen, kRed}},
      {4, 480, 640, 0, {kBlue, kRed, kWhite, kGreen}},
      {3, 480, 640, 0, {kGreen, kWhite, kRed, kBlue}},  // bit 0 wins
      {6, 640, 480, 0, {kWhite, kBlue, kGreen, kRed}},  // bit 1 wins
      {8, 640, 480, 0, {kRed, kGreen, kBlue, kWhite}},
      {16, 640, 480, 16, {kRed, kGreen, kBlue, kWhite}},
      {0x31, 480, 640, 0x30, {kGreen, kWhite, kRed, kBlue}},
  };
  // Shared by the cases, so a picture of one size follows one of another through the same objects.
  JPEGVideoDecoder decoder;
  QuartzVideoRotator rotator;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    VideoFrameData decoded;
    ASSERT_TRUE(decoder.Decode(JpegFrame(jpeg, c.flags), decoded));
    VideoFrameData out;
    ASSERT_TRUE(rotator.Convert(decoded, out));
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.height, out.height);
    EXPECT_EQ(static_cast<int32>(c.width * 4), out.stride);
    EXPECT_EQ(c.width * c.height * 4, out.data.size());
    EXPECT_EQ(FourCharCode("PRGB"), out.format);
    EXPECT_EQ(c.flags_after, out.flags);
    EXPECT_TRUE(out.key_frame);
    EXPECT_EQ(123456789012, out.timestamp);
    EXPECT_EQ(c.corners[0], CornerColour(out, false, false, 1));
    EXPECT_EQ(c.corners[1], CornerColour(out, false, true, 1));
    EXPECT_EQ(c.corners[2], CornerColour(out, true, false, 1));
    EXPECT_EQ(c.corners[3], CornerColour(out, true, true, 1));
    // The source's fourth byte is padding, so the rotator has to supply the alpha itself.
    EXPECT_EQ(255, (unsigned char)out.data[0]);  // opaque
  }
}

// A, R, G, B pixel 0xFF102030 written in each drawable format.
TEST(QuartzVideoRotatorTest, ReadsEveryDrawableFormat) {
  struct Case {
    uint32 format;
    std::vector<char> pixel;
  } cases[] = {
      {FourCharCode("ARGB"), {'\xFF', 0x10, 0x20, 0x30}},
      {32, {'\xFF', 0x10, 0x20, 0x30}},
      {FourCharCode("PRGB"), {'\xFF', 0x10, 0x20, 0x30}},
      {FourCharCode("XRGB"), {0, 0x10, 0x20, 0x30}},
      {FourCharCode("RGBX"), {0x10, 0x20, 0x30, 0}},
      {FourCharCode("BGRA"), {0x30, 0x20, 0x10, '\xFF'}},
      {24, {0x10, 0x20, 0x30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    VideoFrameData in;
    in.width = 2;
    in.height = 2;
    in.format = c.format;
    // Exactly four pixels and no stride set, so the rows must be taken as packed: 6 bytes for
    // format 24, 8 for the others.
    for (int i = 0; i < 4; ++i)
      in.data.insert(in.data.end(), c.pixel.begin(), c.pixel.end());
    QuartzVideoRotator rotator;
    VideoFrameData out;
    ASSERT_TRUE(rotator.Convert(in, out));
    // The last pixel comes out right only if the steps between pixels and rows fit the format.
    // Alpha must be FF even for 'XRGB' and 'RGBX', whose padding is 0 here.
    EXPECT_EQ(std::vector<char>({'\xFF', 0x10, 0x20, 0x30}),
              std::vector<char>(out.data.end() - 4, out.data.end()));
  }
}

TEST(QuartzVideoRotatorTest, RefusesUndrawablePicturesLeavingOutUntouched) {
  VideoFrameData good;
  good.width = 4;
  good.height = 3;
  good.format = FourCharCode("XRGB");
  good.flags = 1;
  // 4 x 3 pixels of 4 bytes make 48, the exact minimum, so the cases can miss it narrowly. Stride
  // 20 needs at least 2 * 20 + 16 = 56 bytes, and stride 12 is less than the 16 of a row. The
  // unset size would wrap to 4 bytes if multiplied in 32 bits and seem to fit.
  good.data.assign(4 * 3 * 4, 0);
  struct Case {
    const char* name;
    uint32 width, height, format;
    int32 stride;
    size_t size;
  } cases[] = {
      {"format -1", 4, 3, 0xFFFFFFFF, 0, 48},
      {"RGBP is not drawn", 4, 3, FourCharCode("RGBP"), 0, 48},
      {"one byte short", 4, 3, FourCharCode("XRGB"), 0, 47},
      {"stride past the data", 4, 3, FourCharCode("XRGB"), 20, 48},
      {"stride under a row", 4, 3, FourCharCode("XRGB"), 12, 48},
      {"negative stride", 4, 3, FourCharCode("XRGB"), -16, 48},
      {"unset size", 0xFFFFFFFF, 0xFFFFFFFF, FourCharCode("XRGB"), 0, 48},
      {"stated larger than its pixels", 640, 480, FourCharCode("XRGB"), 0, 48},
  };
  QuartzVideoRotator rotator;
  for (const Case& c : cases) {
    // Starts from the good picture, so a refusal is due to what the case changes.
    VideoFrameData in = good;
    in.width = c.width;
    in.height = c.height;
    in.format = c.format;
    in.stride = c.stride;
    in.data.resize(c.size);
    VideoFrameData out;
    // The good picture asks for a turn, so a rotator that stored the new size before its checks
    // would be caught here.
    const VideoFrameData before = out;
    EXPECT_FALSE(rotator.Convert(in, out)) << c.name;
    EXPECT_TRUE(SameFrame(before, out)) << c.name;
    // The rotator still serves a good picture afterwards.
    EXPECT_TRUE(rotator.Convert(good, out)) << c.name;
  }
}

}  // namespace
}  // namespace component
