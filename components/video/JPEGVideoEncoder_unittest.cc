/*
 * Checks the encoder by decoding its JPEG output and comparing colours, since the exact bytes
 * depend on the coder. Inputs come from painted camera buffers or from hand-built flat red
 * pictures, whose layout can be bent or damaged one detail at a time. Refusals are checked against
 * an output record filled with marker values. The direct '420v' route is also compared with a
 * separate conversion through R, G, B, and one test covers the row that the '2vuy' conversion
 * leaves out.
 */
#include "components/video/JPEGVideoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/color_utils.h"
#include "base/four_char_code.h"
#include "gtest/gtest.h"
#include "platform/avcapture/pixel_painter.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/cg/image_codec.h"

namespace component {
namespace {

using avcapture::Rgb;

constexpr uint32 k420v = base::FourCharCode("420v");
constexpr uint32 kBGRA = base::FourCharCode("BGRA");
constexpr uint32 k2vuy = base::FourCharCode("2vuy");

// Colours survive 4:2:0 luma/chroma and JPEG at 0.4 this closely at the
// centre of a flat area.
constexpr int kTolerance = 24;

// The camera buffer as the phone copies it: every byte from the base
// address, with the row bytes of a packed picture as the stride.
VideoFrameData FrameFrom(const avcapture::PixelBuffer& buffer) {
  // The time stamp and flags keep their defaults; tests that need flags set them afterwards.
  VideoFrameData frame;
  frame.width = buffer.width();
  frame.height = buffer.height();
  frame.format = buffer.pixel_format();
  frame.key_frame = true;
  // The base address is read only between lock and unlock, and the bytes are copied, so the frame
  // does not depend on the buffer afterwards.
  buffer.LockBaseAddress();
  frame.data.assign(buffer.base_address(),
                    buffer.base_address() + buffer.data_size());
  buffer.UnlockBaseAddress();
  // A '420v' frame keeps stride 0, because its row bytes are in the descriptor at the start of the
  // copied data.
  if (frame.format != k420v)
    frame.stride = static_cast<int32>(buffer.plane_bytes_per_row(0));
  return frame;
}

// Owns a decoded picture and reads it as 4 bytes per pixel, R, G, B first. At checks neither the
// image nor the position, so tests assert that `image` is set before they call it.
struct Decoded {
  std::unique_ptr<cg::Image> image;

  Rgb At(size_t x, size_t y) const {
    const uint8_t* p = image->bytes() + y * image->bytes_per_row() + x * 4;
    return {p[0], p[1], p[2]};
  }
};

Decoded Decode(const VideoFrameData& jpeg) {
  return {cg::DecodeJPEG(jpeg.data.data(), jpeg.data.size())};
}

// Each channel is judged on its own: for a wanted 255, a value of 231 passes and 230 fails.
// Returning an AssertionResult lets a failure print both colours.
testing::AssertionResult Near(Rgb got, Rgb want) {
  if (std::abs(got.r - want.r) <= kTolerance &&
      std::abs(got.g - want.g) <= kTolerance &&
      std::abs(got.b - want.b) <= kTolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "got " << int{got.r} << "," << int{got.g} << "," << int{got.b}
         << " want " << int{want.r} << "," << int{want.g} << "," << int{want.b};
}

// An output record whose every field shows whether it was written.
VideoFrameData Untouched() {
  // `key_frame` keeps its default of false, which is already a marker, since a successful Encode
  // sets it to true.
  VideoFrameData out;
  out.width = 7;
  out.height = 9;
  out.format = 24;
  out.data = {'x'};
  out.flags = 5;
  out.stride = 77;
  out.timestamp = 99;
  return out;
}

// Covers the six fields that a successful Encode writes. Stride and time stamp, which it leaves
// alone even then, are checked in the colour bars test.
void ExpectUntouched(const VideoFrameData& out) {
  EXPECT_EQ(out.width, 7u);
  EXPECT_EQ(out.height, 9u);
  EXPECT_FALSE(out.key_frame);
  EXPECT_EQ(out.format, 24u);
  EXPECT_EQ(out.data, std::vector<char>{'x'});
  EXPECT_EQ(out.flags, 5);
}

// The parameter is the pixel format code of the camera buffer.
class JPEGVideoEncoderFormatTest : public testing::TestWithParam<uint32> {};

TEST_P(JPEGVideoEncoderFormatTest, ColourBarsKeepSizeColoursAndFlags) {
  // The sides are even, so '420v' takes the planes route here, while the other two formats go
  // through an image.
  auto bars = avcapture::PaintTestPattern(GetParam(), {320, 240}, 0);
  VideoFrameData in = FrameFrom(*bars);
  in.flags = 2;
  VideoFrameData out = Untouched();
  ASSERT_TRUE(JPEGVideoEncoder().Encode(in, out));
  EXPECT_EQ(out.width, 320u);
  EXPECT_EQ(out.height, 240u);
  EXPECT_TRUE(out.key_frame);
  EXPECT_EQ(out.format, base::FourCharCode("jpeg"));
  EXPECT_EQ(out.flags, 2);
  // These are still the markers from Untouched, not values taken from `in`.
  EXPECT_EQ(out.stride, 77);
  EXPECT_EQ(out.timestamp, 99);

  const Decoded decoded = Decode(out);
  ASSERT_TRUE(decoded.image);
  EXPECT_EQ(decoded.image->width(), 320u);
  EXPECT_EQ(decoded.image->height(), 240u);
  for (int bar = 0; bar < 8; ++bar) {
    // Eight bars share 320 pixels, so each is 40 wide and is sampled at its centre, away from the
    // blur at its edges: bar 3 is read at x = 140.
    EXPECT_TRUE(
        Near(decoded.At(bar * 40 + 20, 80), avcapture::kColourBars[bar]))
        << "bar " << bar;
  }
}

INSTANTIATE_TEST_SUITE_P(CameraFormats,
                         JPEGVideoEncoderFormatTest,
                         testing::Values(k420v, kBGRA, k2vuy));

// Writes the most significant byte first, matching the encoder's descriptor reader: 1000 becomes
// 00 00 03 E8.
void PutBigEndian32(uint32 value, char* out) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>(value >> (24 - 8 * i));
}

// A flat red '420v' picture with the planes where the descriptor says and
// noise everywhere else.
VideoFrameData Red420v(uint32 width,
                       uint32 height,
                       uint32 luma_offset,
                       uint32 row_bytes) {
  // Chroma follows luma directly and uses the same row bytes. With height 8, offset 64 and 16 row
  // bytes, chroma starts at 192 and the data ends at 256. `luma_offset` must be at least 16, or
  // the luma rows would overwrite the descriptor.
  const uint32 chroma_offset = luma_offset + row_bytes * height;
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = k420v;
  frame.data.assign(chroma_offset + row_bytes * height / 2,
                    static_cast<char>(0xA5));
  PutBigEndian32(luma_offset, &frame.data[0]);
  PutBigEndian32(row_bytes, &frame.data[4]);
  PutBigEndian32(chroma_offset, &frame.data[8]);
  PutBigEndian32(row_bytes, &frame.data[12]);
  // Only `width` bytes of each row are painted, so padding keeps the noise and a reader that steps
  // wrongly picks up other colours. Luma 81 with the chroma pair 90, 240 is the red that the tests
  // expect as 255, 0, 0.
  for (uint32 row = 0; row < height; ++row)
    std::memset(&frame.data[luma_offset + row * row_bytes], 81, width);
  for (uint32 row = 0; row < height / 2; ++row) {
    for (uint32 col = 0; col < width; col += 2) {
      frame.data[chroma_offset + row * row_bytes + col] = 90;
      frame.data[chroma_offset + row * row_bytes + col + 1] =
          static_cast<char>(240);
    }
  }
  return frame;
}

// A flat red packed picture whose rows are `stride` bytes apart, with
// noise in the gaps.
VideoFrameData RedPacked(uint32 format,
                         uint32 width,
                         uint32 height,
                         int32 stride) {
  // `stride` must be positive and hold a full row, 4 bytes per pixel for 'BGRA' and 2 for '2vuy',
  // because the writes below do not check it.
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = format;
  frame.stride = stride;
  frame.data.assign(size_t(stride) * height, static_cast<char>(0x5A));
  for (uint32 row = 0; row < height; ++row) {
    char* p = &frame.data[row * stride];
    for (uint32 col = 0; col < width; ++col) {
      if (format == kBGRA) {
        const char pixel[] = {0, 0, static_cast<char>(255),
                              static_cast<char>(255)};
        std::memcpy(p + col * 4, pixel, 4);
      } else {
        // Two pixels share these four bytes: an even column writes the first chroma byte and its
        // luma, an odd one the second chroma byte and its luma.
        const char pair[] = {90, 81, static_cast<char>(240), 81};
        p[col * 2] = pair[col % 2 * 2];
        p[col * 2 + 1] = pair[col % 2 * 2 + 1];
      }
    }
  }
  return frame;
}

// Changes only the stated stride; the bytes stay where they are. The frame is taken by value, so
// the caller's picture is not altered.
VideoFrameData WithStride(VideoFrameData frame, int32 stride) {
  frame.stride = stride;
  return frame;
}

// The padded cases have rows longer than their pixels: 40 bytes for 16, 80 for 64 and 48 for 32.
// In the last case the stride is 0 and the rows really are 32 bytes long, so the encoder must work
// out the row size from the width.
TEST(JPEGVideoEncoderTest, ReadsPlanesWhereTheyAreAndHonoursRowBytes) {
  const struct {
    const char* name;
    VideoFrameData in;
  } kCases[] = {
      {"420v planes at 64", Red420v(16, 8, 64, 16)},
      {"420v padded rows", Red420v(16, 8, 16, 40)},
      {"BGRA padded rows", RedPacked(kBGRA, 16, 8, 80)},
      {"2vuy padded rows", RedPacked(k2vuy, 16, 8, 48)},
      {"2vuy without stride", WithStride(RedPacked(k2vuy, 16, 8, 32), 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoFrameData out;
    ASSERT_TRUE(JPEGVideoEncoder().Encode(c.in, out));
    const Decoded decoded = Decode(out);
    ASSERT_TRUE(decoded.image);
    // The samples take in the last row and column, where an error in the row step would have added
    // up the most.
    for (size_t y : {0u, 4u, 7u}) {
      for (size_t x : {0u, 8u, 15u})
        EXPECT_TRUE(Near(decoded.At(x, y), {255, 0, 0})) << x << "," << y;
    }
  }
}

// Each input starts as a picture the encoder accepts and is then spoiled in one respect, so a
// refusal points to that one check.
TEST(JPEGVideoEncoderTest, RefusesWhatItCannotReadAndLeavesTheOutput) {
  VideoFrameData jpeg = RedPacked(kBGRA, 16, 8, 64);
  jpeg.format = base::FourCharCode("jpeg");
  VideoFrameData rgb = RedPacked(kBGRA, 16, 8, 64);
  rgb.format = 24;
  VideoFrameData short_descriptor = Red420v(16, 8, 16, 16);
  short_descriptor.data.resize(12);
  VideoFrameData luma_past_end = Red420v(16, 8, 16, 16);
  // An intact 16x8 picture of this layout has 208 bytes: 16 of descriptor, 128 of luma and 64 of
  // chroma. An offset of 1000 lies beyond them.
  PutBigEndian32(1000, &luma_past_end.data[0]);
  VideoFrameData chroma_short = Red420v(16, 8, 16, 16);
  // Chroma starts at 144, so 63 bytes remain and (63 - 16) / 16 = 2, one short of the 3 row steps
  // that four rows need.
  chroma_short.data.resize(chroma_short.data.size() - 1);
  VideoFrameData narrow_rows = Red420v(16, 8, 16, 16);
  PutBigEndian32(8, &narrow_rows.data[4]);
  VideoFrameData huge_offset = Red420v(16, 8, 16, 16);
  // Added to a plane size in 32 bits, this offset would wrap round to a small number; the encoder
  // compares it with the data size before any sum.
  PutBigEndian32(0xFFFFFFF0, &huge_offset.data[8]);
  VideoFrameData bgra_short = RedPacked(kBGRA, 16, 8, 64);
  bgra_short.data.resize(bgra_short.data.size() - 1);
  // A row of 16 pixels takes 32 bytes, so 30 would make the rows overlap.
  const VideoFrameData yuv_narrow = WithStride(RedPacked(k2vuy, 16, 8, 32), 30);
  VideoFrameData no_width = RedPacked(k2vuy, 16, 8, 32);
  no_width.width = 0;

  // The cases hold references, so the pictures above must stay alive and unmoved until the loop
  // ends.
  const struct {
    const char* name;
    const VideoFrameData& in;
  } kCases[] = {
      {"jpeg", jpeg},
      {"24", rgb},
      {"420v under 16 bytes", short_descriptor},
      {"420v luma past the end", luma_past_end},
      {"420v chroma one byte short", chroma_short},
      {"420v rows narrower than the picture", narrow_rows},
      {"420v offset near 4 GB", huge_offset},
      {"BGRA one byte short", bgra_short},
      {"2vuy stride under a row", yuv_narrow},
      {"no width", no_width},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoFrameData out = Untouched();
    EXPECT_FALSE(JPEGVideoEncoder().Encode(c.in, out));
    ExpectUntouched(out);
  }
}

// A camera-like '420v' picture: smooth gradients with some texture, its
// colours well inside what R, G, B holds.
std::shared_ptr<avcapture::PixelBuffer> CameraLike420v(int width, int height) {
  std::vector<uint8_t> xrgb(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Byte 0 is the unused one and stays 0. Red grows from left to right and blue-free green
      // from top to bottom, both from 32 to at most 222; blue is a fine texture of even values
      // from 96 to 158.
      uint8_t* p = &xrgb[(size_t(y) * width + x) * 4];
      p[1] = static_cast<uint8_t>(32 + x * 191 / width);
      p[2] = static_cast<uint8_t>(32 + y * 191 / height);
      p[3] = static_cast<uint8_t>(96 + (((x * 7) ^ (y * 13)) & 31) * 2);
    }
  }
  auto buffer = avcapture::PixelBuffer::Create(k420v, width, height);
  avcapture::PaintFromXRGB(xrgb.data(), size_t(width) * 4, buffer.get());
  return buffer;
}

// A '420v' picture coded the long way: to R, G, B, then JPEG.
std::vector<char> CodedThroughRgb(const avcapture::PixelBuffer& camera) {
  const int width = camera.width(), height = camera.height();
  // The interleaved chroma plane takes half as many bytes as luma: full width, half the rows. This
  // and the copying below assume an even height.
  std::vector<char> luma(size_t(width) * height), chroma(luma.size() / 2);
  for (int y = 0; y < height; ++y) {
    // Rows are copied one by one because the camera buffer may pad them, while the converter below
    // reads rows without gaps.
    std::memcpy(&luma[size_t(y) * width],
                camera.plane_address(0) + y * camera.plane_bytes_per_row(0),
                width);
    if (y < height / 2) {
      std::memcpy(&chroma[size_t(y) * width],
                  camera.plane_address(1) + y * camera.plane_bytes_per_row(1),
                  width);
    }
  }
  cg::BitmapLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bytes_per_row = size_t(width) * 4;
  layout.bitmap_info = cg::kImageAlphaNoneSkipLast;
  std::vector<char> rgbx(layout.bytes_per_row * height);
  color_utils::YUV420BiPlanarToRGBX(luma.data(), chroma.data(), rgbx.data(),
                                    width, height);
  auto image = cg::Image::CreateWithPixels(layout, std::move(rgbx), false);
  // The quality must be the encoder's own, or the comparison would measure the difference in
  // quantising instead of the route.
  return *cg::EncodeJPEG(*image, JPEGVideoEncoder::kQuality);
}

// '420v' pictures of colours that R, G, B can hold, coded straight from
// their planes, decode to nearly the pictures the R, G, B route gave: the
// planes differ from that route's by rounding, which the coarse quantising
// at 0.4 turns into a few levels here and there (the JPEG itself is up to
// 26 levels off the camera picture). Rows are padded at the odd size.
TEST(JPEGVideoEncoderTest, PlanesRouteGivesThePictureTheRgbRouteGave) {
  // Two limits catch different errors: the largest difference shows a local fault, such as a
  // misplaced edge, and the mean shows a slight shift of the whole picture.
  constexpr int kMostApart = 16;
  constexpr double kMeanApart = 1.5;
  const struct {
    const char* name;
    std::shared_ptr<avcapture::PixelBuffer> camera;
  } kCases[] = {
      {"camera-like 320x240", CameraLike420v(320, 240)},
      {"camera-like 330x186", CameraLike420v(330, 186)},
      {"colour bars 320x240",
       avcapture::PaintTestPattern(k420v, {320, 240}, 3)},
      {"colour bars 330x186",
       avcapture::PaintTestPattern(k420v, {330, 186}, 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoFrameData in = FrameFrom(*c.camera);
    in.flags = 3;
    VideoFrameData out;
    ASSERT_TRUE(JPEGVideoEncoder().Encode(in, out));
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.height, in.height);
    EXPECT_EQ(out.flags, 3);
    const Decoded planes = Decode(out);
    const std::vector<char> through_rgb = CodedThroughRgb(*c.camera);
    const auto rgb = cg::DecodeJPEG(through_rgb.data(), through_rgb.size());
    // Both decodes must have succeeded, and the sizes must match, before the loops below index the
    // two pictures with one shared count.
    ASSERT_TRUE(planes.image && rgb);
    ASSERT_EQ(planes.image->width(), rgb->width());
    ASSERT_EQ(planes.image->height(), rgb->height());
    const size_t count = rgb->width() * rgb->height();
    // Compares R, G and B separately and skips the fourth byte, so an error in one channel is not
    // diluted by the others.
    for (int k = 0; k < 3; ++k) {
      int most = 0;
      double sum = 0;
      for (size_t i = 0; i < count; ++i) {
        const int apart = std::abs(planes.image->bytes()[i * 4 + k] -
                                   rgb->bytes()[i * 4 + k]);
        most = std::max(most, apart);
        sum += apart;
      }
      EXPECT_LE(most, kMostApart) << "channel " << k;
      EXPECT_LE(sum / count, kMeanApart) << "channel " << k;
    }
  }
}

// At height 17 the eight row pairs cover rows 0 to 15, and row 16 keeps the zeros that the encoder
// put in its buffer.
TEST(JPEGVideoEncoderTest, UnconvertedLastRowIsBlack) {
  // 4:2:2 converts row pairs, so the last row of an odd height stays as the
  // buffer was made.
  VideoFrameData in = RedPacked(k2vuy, 16, 17, 32);
  VideoFrameData out;
  ASSERT_TRUE(JPEGVideoEncoder().Encode(in, out));
  const Decoded decoded = Decode(out);
  ASSERT_TRUE(decoded.image);
  // A sample from the converted part shows that the picture itself came through, so the dark last
  // row cannot pass merely because everything is black.
  EXPECT_TRUE(Near(decoded.At(8, 8), {255, 0, 0}));
  // Dark, with some red that the decoder's chroma smoothing brings down
  // from the row above; never old heap bytes.
  const Rgb last = decoded.At(8, 16);
  EXPECT_LE(last.r, 64);
  EXPECT_LE(last.g, 16);
  EXPECT_LE(last.b, 16);
}

}  // namespace
}  // namespace component
