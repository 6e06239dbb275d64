/*
 * Checks the image helpers on pictures of a few pixels whose results can be worked out by hand,
 * plus larger ones for JPEG and aspect fitting. Pictures are written as 0xAARRGGBB words, turned
 * into bytes for the constructors, and read back into words after an operation, so expected and
 * actual rows compare directly. Log output is checked through a capture object.
 */
#include "base/quartz_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/test/scoped_log_capture.h"

namespace quartz_utils {
namespace {

using base::FourCharCode;

// 0xAARRGGBB words as A, R, G, B bytes.
std::vector<char> ArgbBytes(const std::vector<uint32>& pixels) {
  // Shifting out the bytes fixes their order whatever the host's own: 0x80204060 gives 80, 20, 40,
  // 60.
  std::vector<char> bytes;
  for (uint32 p : pixels) {
    bytes.insert(bytes.end(),
                 {char(p >> 24), char(p >> 16), char(p >> 8), char(p)});
  }
  return bytes;
}

// The height follows from the pixel count, so that count must be a multiple of `width`: six pixels
// at width 3 make two rows.
std::unique_ptr<cg::Image> PrgbImage(int width,
                                     const std::vector<uint32>& pixels) {
  const std::vector<char> bytes = ArgbBytes(pixels);
  return ImageCreateFromBytesPRGB({float(width), float(pixels.size() / width)},
                                  0, bytes.data(),
                                  static_cast<int>(bytes.size()));
}

// Pixels of a 32-bit image as 0xAARRGGBB, ignoring the first byte of
// skip-first images.
std::vector<uint32> Pixels(const cg::Image& image) {
  std::vector<uint32> pixels;
  for (size_t y = 0; y < image.height(); ++y) {
    // Rows are located by the image's own stride, which may be more than width x 4.
    const uint8* row = image.bytes() + y * image.bytes_per_row();
    for (size_t x = 0; x < image.width(); ++x) {
      const uint8* p = row + x * 4;
      // Reading the unused byte as 0xFF lets images without alpha be compared with the opaque
      // colours below.
      const uint32 a =
          image.alpha_info() == cg::kImageAlphaNoneSkipFirst ? 0xFF : p[0];
      pixels.push_back(a << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]);
    }
  }
  return pixels;
}

// Six opaque colours and one transparent black. Being opaque, the six have the same bytes
// premultiplied or not.
constexpr uint32 A = 0xFFFF0000, B = 0xFF00FF00, C = 0xFF0000FF, D = 0xFFFFFF00,
                 E = 0xFF00FFFF, F = 0xFFFF00FF, _ = 0;

TEST(QuartzUtilsTest, ImageCreateFromBytesDispatchesOnTheFormat) {
  const std::vector<char> bytes(64);
  // The last three fields have defaults because rows expected to fail leave them out. In the RGBX
  // row a stride of 12 is kept, and 8 bytes suffice since only one row of two pixels is needed.
  struct Case {
    uint32 format;
    int width;
    unsigned long bytes_per_row;
    int length;
    bool made;
    size_t bits_per_pixel = 0;
    size_t expected_row = 0;
    uint32 info = 0;
  } cases[] = {
      {FourCharCode("ARGB"), 2, 0, 8, true, 32, 8, cg::kImageAlphaFirst},
      {24, 2, 0, 6, true, 24, 6, cg::kImageAlphaNone},
      {FourCharCode("RGBX"), 2, 12, 8, true, 32, 12,
       cg::kImageAlphaNoneSkipLast},
      {FourCharCode("XRGB"), 2, 0, 8, true, 32, 8,
       cg::kImageAlphaNoneSkipFirst},
      {FourCharCode("BGRA"), 2, 0, 8, true, 32, 8,
       cg::kImageAlphaPremultipliedFirst | cg::kBitmapByteOrder32Little},
      {FourCharCode("PRGB"), 2, 0, 8, true, 32, 8,
       cg::kImageAlphaPremultipliedFirst},
      {32, 2, 0, 8, false},
      {FourCharCode("RGBP"), 2, 0, 8, false},
      {FourCharCode("PRGB"), 2, 0, 7, false},  // short
      {FourCharCode("PRGB"), 2, 0, -1, false},
      {FourCharCode("PRGB"), -2, 0, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.format << std::dec << " width " << c.width
                 << " length " << c.length);
    auto image = ImageCreateFromBytes(c.width, 1, c.format, c.bytes_per_row,
                                      bytes.data(), c.length);
    ASSERT_EQ(c.made, image != nullptr);
    if (!image)
      continue;
    EXPECT_EQ(c.bits_per_pixel, image->bits_per_pixel());
    EXPECT_EQ(c.expected_row, image->bytes_per_row());
    EXPECT_EQ(c.info, image->bitmap_info());
  }
}

TEST(QuartzUtilsTest, ImagesCopyTheCallersBytes) {
  std::vector<char> bytes = ArgbBytes({A});
  auto image = ImageCreateFromBytesARGB({1, 1}, 0, bytes.data(), 4);
  // Were the image still using the caller's buffer, its first byte would now read 0 instead of the
  // alpha of A.
  bytes.assign(4, 0);
  EXPECT_EQ(0xFF, image->bytes()[0]);
}

TEST(QuartzUtilsTest, GetImageBytesAnswersASizeQueryFirst) {
  auto image = PrgbImage(2, {A, B});
  int size = 0;
  EXPECT_FALSE(GetImageBytes(image.get(), nullptr, &size));
  EXPECT_EQ(8, size);
  std::vector<char> buffer(8);
  // One byte too few must still report the full count and not a partial copy.
  size = 7;
  EXPECT_FALSE(GetImageBytes(image.get(), buffer.data(), &size));
  EXPECT_EQ(8, size);
  // The size is ample here, so only the null buffer can cause the refusal. *size stays 10 for the
  // next call, which lowers it to the 8 bytes copied.
  size = 10;
  EXPECT_FALSE(GetImageBytes(image.get(), nullptr, &size));
  ASSERT_TRUE(GetImageBytes(image.get(), buffer.data(), &size));
  EXPECT_EQ(8, size);
  EXPECT_EQ(ArgbBytes({A, B}), buffer);
  EXPECT_FALSE(GetImageBytes(image.get(), buffer.data(), nullptr));
  EXPECT_FALSE(GetImageBytes(nullptr, buffer.data(), &size));
}

TEST(QuartzUtilsTest, JpegRoundTripOf640x480) {
  std::vector<char> rgb;
  // A smooth gradient loses little in JPEG coding, which makes a tight quality bound possible.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x)
      rgb.insert(rgb.end(), {char(x * 255 / 640), char(y * 255 / 480), 90});
  }
  auto image = ImageCreateFromBytesRGB({640, 480}, 0, rgb.data(),
                                       static_cast<int>(rgb.size()));
  const std::optional<std::vector<char>> jpeg =
      JPEGRepresentation(image.get(), 0.8f);
  ASSERT_TRUE(jpeg);
  auto decoded =
      ImageFromBufferJPEG(jpeg->data(), static_cast<int>(jpeg->size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(640u, decoded->width());
  // The decoder gives four bytes per pixel although the source had three: 640 x 4 = 2560.
  EXPECT_EQ(2560u, decoded->bytes_per_row());
  EXPECT_EQ(cg::kImageAlphaNoneSkipLast, decoded->bitmap_info());
  double squared = 0;
  for (size_t i = 0; i < 640 * 480; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The strides differ, 4 bytes against 3, but R, G and B come first in both. The cast matters
      // because plain char may be signed, and values above 127 would turn negative.
      const double d =
          decoded->bytes()[i * 4 + c] - (unsigned char)rgb[i * 3 + c];
      squared += d * d;
    }
  }
  // Peak signal-to-noise ratio in decibels, from the mean squared error over all samples. The
  // bound of 35 allows a mean squared error of about 20, or some 4.5 levels per sample.
  const double psnr =
      10 * std::log10(255.0 * 255 / (squared / (640 * 480 * 3)));
  EXPECT_GT(psnr, 35);

  EXPECT_FALSE(ImageFromBufferJPEG(jpeg->data(), 0));
  EXPECT_FALSE(ImageFromBufferJPEG(nullptr, 100));
  EXPECT_FALSE(JPEGRepresentation(nullptr, 0.5f));
}

// PNG is lossless, so the bytes must match exactly. The half-transparent first pixel would show
// any change to its alpha or colours.
TEST(QuartzUtilsTest, PngRoundTripKeepsAlpha) {
  const std::vector<char> bytes = ArgbBytes({0x80204060, 0xFF102030});
  auto image = ImageCreateFromBytesARGB({2, 1}, 0, bytes.data(), 8);
  const std::vector<char> png = *PNGRepresentation(image.get());
  auto decoded = ImageFromBufferPNG(png.data(), static_cast<int>(png.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(bytes, std::vector<char>(decoded->bytes(), decoded->bytes() + 8));
  EXPECT_FALSE(ImageFromBufferPNG(png.data(), -1));
}

TEST(QuartzUtilsTest, TurnsAndMirrors) {
  // A B C
  // D E F
  auto image = PrgbImage(3, {A, B, C, D, E, F});
  auto turned = RotateImage(image.get(), 180);
  ASSERT_TRUE(turned);
  EXPECT_EQ(cg::kImageAlphaNoneSkipFirst, turned->bitmap_info());
  // A half turn reverses both the rows and the order within them, so the pixel list comes out
  // backwards.
  EXPECT_EQ((std::vector<uint32>{F, E, D, C, B, A}), Pixels(*turned));
  EXPECT_EQ((std::vector<uint32>{C, B, A, F, E, D}),
            Pixels(*MirrorImage(image.get())));
  EXPECT_EQ((std::vector<uint32>{D, E, F, A, B, C}),
            Pixels(*MirrorImageVert(image.get())));
  EXPECT_FALSE(MirrorImage(nullptr));
}

TEST(QuartzUtilsTest, ResizeModes) {
  // 4x2 into 2x2.
  auto image = PrgbImage(4, {A, B, C, D, E, F, A, B});
  auto stretched = ResizeImage(image.get(), {2, 2});
  // Halving the width takes columns 0 and 2 of each row without blending: A and C from the first,
  // E and A from the second.
  EXPECT_EQ((std::vector<uint32>{A, C, E, A}), Pixels(*stretched));
  // Fill keeps the scale at 1 and crops a column each side.
  EXPECT_EQ((std::vector<uint32>{B, C, F, A}),
            Pixels(*ResizeImageAspectFill(image.get(), {2, 2})));
  // Fit halves it and sits at the origin, the bottom row.
  EXPECT_EQ((std::vector<uint32>{_, _, A, C}),
            Pixels(*ResizeImageAspectFit(image.get(), {2, 2})));
}

TEST(QuartzUtilsTest, AspectFitOf640x480Into320x320FillsTheBottomRows) {
  std::vector<uint32> pixels(640 * 480, B);
  // The source is a temporary that is destroyed after this statement, so the fitted image must own
  // its pixels.
  auto fitted = ResizeImageAspectFit(PrgbImage(640, pixels).get(), {320, 320});
  ASSERT_TRUE(fitted);
  const std::vector<uint32> out = Pixels(*fitted);
  // The fitted picture is 320x240 at the bottom, leaving 80 empty rows above. Row 79 is the last
  // empty one and row 80 the first filled.
  EXPECT_EQ(_, out[79 * 320 + 160]);
  EXPECT_EQ(B, out[80 * 320 + 0]);
  EXPECT_EQ(B, out[319 * 320 + 319]);
}

TEST(QuartzUtilsTest, PrintBitmapInfoNamesEachPart) {
  // The last case has alpha 8 and order 5, both past the end of their tables, and so expects no
  // lines.
  struct Case {
    unsigned info;
    std::vector<std::string> lines;
  } cases[] = {
      {0x2002, {"INFO Alpha premultiplied first", "INFO Byte order 32LE"}},
      {0x0106,
       {"INFO No alpha. Skip first.", "INFO Byte order default",
        "INFO Float components"}},
      {0x4000, {"INFO No alpha", "INFO Byte order 32BE"}},
      {0x5008, {}},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps earlier lines out of the comparison.
    base::test::ScopedLogCapture capture;
    PrintBitmapInfo(c.info);
    EXPECT_EQ(c.lines, capture.Messages()) << std::hex << c.info;
  }
}

}  // namespace
}  // namespace quartz_utils
