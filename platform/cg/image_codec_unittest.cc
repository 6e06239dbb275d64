/*
 * Tests the JPEG and PNG encoders and decoders with round trips, hand-damaged input and a watch on
 * allocations. A synthetic gradient is encoded to give a known good JPEG, whose header is then
 * patched to claim other sizes or whose data is cut short. For damaged input the decoders must
 * answer with nothing rather than a partial picture. One test shares a global maximum with an
 * allocator hook and has to reset it just before the decode it measures.
 */
#include "platform/cg/image_codec.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// The sanitizers' allocator calls these hooks on every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace cg {
namespace {

// A smooth gradient that JPEG keeps within a few levels.
std::unique_ptr<Image> Gradient(size_t width, size_t height) {
  std::vector<char> pixels;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // Red grows with x and green with y, while blue stays at 0x80 and the fourth byte is filler.
      // At width 64 the last column gives 63 * 255 / 64 = 251.
      pixels.insert(pixels.end(),
                    {char(x * 255 / width), char(y * 255 / height), '\x80', 0});
    }
  }
  BitmapLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bytes_per_row = width * 4;
  layout.bitmap_info = kImageAlphaNoneSkipLast;
  return Image::CreateWithPixels(layout, std::move(pixels), false);
}

std::vector<char> GradientJpeg() {
  return *EncodeJPEG(*Gradient(64, 48), 0.9f);
}

// Byte offset of the frame header's height field, after the SOF0 marker.
size_t FrameSizeOffset(const std::vector<char>& jpeg) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // starts 5 bytes from the marker's first byte. The answer is 0 when no such marker exists.
    if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == 0xC0)
      return i + 5;
  }
  return 0;
}

// Works on its own copy, so the caller's picture stays intact. Height comes before width, each as
// two bytes with the high one first: a height of 480 is stored as 0x01, 0xE0.
std::vector<char> WithFrameSize(std::vector<char> jpeg, int width, int height) {
  const size_t at = FrameSizeOffset(jpeg);
  jpeg[at] = char(height >> 8);
  jpeg[at + 1] = char(height);
  jpeg[at + 2] = char(width >> 8);
  jpeg[at + 3] = char(width);
  return jpeg;
}

TEST(ImageCodecTest, JpegRoundTripGivesRgbx) {
  auto original = Gradient(64, 48);
  const std::vector<char> jpeg = GradientJpeg();
  auto decoded = DecodeJPEG(jpeg.data(), jpeg.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(64u, decoded->width());
  EXPECT_EQ(48u, decoded->height());
  EXPECT_EQ(256u, decoded->bytes_per_row());
  EXPECT_EQ(kImageAlphaNoneSkipLast, decoded->bitmap_info());
  int worst = 0;
  // Both pictures have rows of 64 * 4 = 256 bytes, so one index finds the same sample in both. The
  // fourth byte of each pixel is filler and is left out.
  for (size_t i = 0; i < decoded->length(); ++i) {
    if (i % 4 != 3)
      worst =
          std::max(worst, std::abs(decoded->bytes()[i] - original->bytes()[i]));
  }
  EXPECT_LE(worst, 8);
}

TEST(ImageCodecTest, GreyJpegDecodesToFourBytesAPixel) {
  std::vector<uint8_t> grey(16 * 8, 200);
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(0, tjCompress2(encoder, grey.data(), 16, 16, 8, TJPF_GRAY, &jpeg,
                           &size, TJSAMP_GRAY, 90, 0));
  auto decoded = DecodeJPEG(jpeg, size);
  tjFree(jpeg);
  tjDestroy(encoder);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(16u * 8 * 4, decoded->length());
  // Pixel 20 is row 1, column 4 of the 16-wide picture, and the + 1 picks its second byte. The
  // tolerance of 2 allows for JPEG's loss.
  EXPECT_NEAR(200, decoded->bytes()[4 * 20 + 1], 2);
}

TEST(ImageCodecTest, JpegDecoderRefusesBadInput) {
  const std::vector<char> good = GradientJpeg();
  const std::vector<char> garbage(500, '\x5A');
  const std::vector<char> header_only(good.begin(), good.begin() + 20);
  const std::vector<char> huge = WithFrameSize(good, 65535, 65535);
  const std::vector<char> wide = WithFrameSize(good, kMaxImageSide + 1, 8);
  // 64 x 48 pictures made out to be far larger than their bytes allow.
  const std::vector<char> bomb = WithFrameSize(good, 8192, 8192);
  const std::vector<char> stretched = WithFrameSize(good, 640, 480);
  // Scan data that stops two thirds of the way, without and with the end
  // marker after it.
  std::vector<char> cut(good.begin(), good.begin() + good.size() * 2 / 3);
  std::vector<char> cut_and_ended = cut;
  cut_and_ended.insert(cut_and_ended.end(), {'\xFF', '\xD9'});
  std::vector<char> bad_tables = good;
  // Corrupt the quantisation table's marker.
  for (size_t i = 0; i + 1 < bad_tables.size(); ++i) {
    if (uint8_t(bad_tables[i]) == 0xFF && uint8_t(bad_tables[i + 1]) == 0xDB) {
      // The byte after the marker is the high half of the segment's length, so the table now
      // claims at least 0x7F00 bytes.
      bad_tables[i + 2] = '\x7F';
      break;
    }
  }
  struct Case {
    const char* name;
    const std::vector<char>* bytes;
  } cases[] = {{"garbage", &garbage},
               {"header only", &header_only},
               {"65535 x 65535", &huge},
               {"wider than the cap", &wide},
               {"8192 x 8192 from 64 x 48", &bomb},
               {"640 x 480 from 64 x 48", &stretched},
               {"scan cut short", &cut},
               {"scan cut short, then ended", &cut_and_ended},
               {"broken table", &bad_tables}};
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeJPEG(c.bytes->data(), c.bytes->size())) << c.name;
  }
  EXPECT_FALSE(DecodeJPEG(nullptr, 10));
  EXPECT_FALSE(DecodeJPEG(good.data(), 0));
}

std::atomic<size_t> g_largest_allocation{0};

// The hook runs inside the allocator, so it must not allocate and uses only an atomic. A failed
// exchange reloads seen, and the loop goes on only while this size is still the largest.
void CountAllocation(const volatile void*, size_t size) {
  size_t seen = g_largest_allocation.load();
  while (size > seen &&
         !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
}

void IgnoreFree(const volatile void*) {}

TEST(ImageCodecTest, JpegBombIsRefusedBeforeItsPixelsAreAllocated) {
  if (!__sanitizer_install_malloc_and_free_hooks)
    GTEST_SKIP() << "needs a sanitizer's allocator";
  // The static makes the installation happen once per process, even when the test is repeated.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                    CountAllocation, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  const std::vector<char> bomb = WithFrameSize(GradientJpeg(), 8192, 8192);
  // Reset after the input is built, so that the encoder's allocations do not count towards the
  // maximum.
  g_largest_allocation = 0;
  EXPECT_FALSE(DecodeJPEG(bomb.data(), bomb.size()));
  // The picture it claims would take 256 MiB.
  EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20);
}

TEST(ImageCodecTest, JpegQualityFollowsItsArgument) {
  auto image = Gradient(64, 48);
  EXPECT_LT(EncodeJPEG(*image, 0.1f)->size(), EncodeJPEG(*image, 1)->size());
  // Out-of-range values are clamped, not refused.
  EXPECT_EQ(*EncodeJPEG(*image, 0), *EncodeJPEG(*image, -3));
  EXPECT_EQ(*EncodeJPEG(*image, 1), *EncodeJPEG(*image, 7));
}

TEST(ImageCodecTest, PngKeepsStraightAlpha) {
  // A, R, G, B with straight alpha.
  std::vector<uint8_t> pixels = {0xFF, 10, 20, 30, 0x80, 200, 100, 50,
                                 0x00, 0,  0,  0,  0x01, 255, 255, 255};
  BitmapLayout layout;
  layout.width = 2;
  layout.height = 2;
  layout.bytes_per_row = 8;
  layout.bitmap_info = kImageAlphaFirst;
  auto image = Image::CreateCopy(layout, pixels.data(), pixels.size(), false);
  const std::optional<std::vector<char>> png = EncodePNG(*image);
  ASSERT_TRUE(png);
  auto decoded = DecodePNG(png->data(), png->size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(kImageAlphaFirst, decoded->bitmap_info());
  // Going through premultiplied values would lose precision: 200 at alpha 0x80 becomes 100 and
  // would come back as 199. Exact equality therefore shows that the colours kept their straight
  // values.
  EXPECT_EQ(pixels, std::vector<uint8_t>(decoded->bytes(),
                                         decoded->bytes() + decoded->length()));
}

TEST(ImageCodecTest, PngOfPremultipliedPixelsIsStraight) {
  std::vector<uint8_t> pixels = {0x80, 0x40, 0x20, 0x10};  // premultiplied
  BitmapLayout layout;
  layout.width = 1;
  layout.height = 1;
  layout.bytes_per_row = 4;
  layout.bitmap_info = kImageAlphaPremultipliedFirst;
  auto image = Image::CreateCopy(layout, pixels.data(), 4, false);
  const std::vector<char> png = *EncodePNG(*image);
  auto decoded = DecodePNG(png.data(), png.size());
  ASSERT_TRUE(decoded);
  // Each colour is divided by alpha and rounded to the nearest: 0x40 at alpha 0x80 gives (64 * 255
  // + 64) / 128 = 128, or 0x80.
  EXPECT_EQ((std::vector<uint8_t>{0x80, 0x80, 0x40, 0x20}),
            std::vector<uint8_t>(decoded->bytes(), decoded->bytes() + 4));
}

TEST(ImageCodecTest, PngDecoderRefusesBadInput) {
  const std::vector<char> png = *EncodePNG(*Gradient(4, 4));
  std::vector<char> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<char> flipped = png;
  flipped[png.size() / 2] ^= 0x55;  // fails its chunk CRC
  const std::string garbage(100, 'x');
  EXPECT_FALSE(DecodePNG(truncated.data(), truncated.size()));
  EXPECT_FALSE(DecodePNG(flipped.data(), flipped.size()));
  EXPECT_FALSE(DecodePNG(garbage.data(), garbage.size()));
  EXPECT_FALSE(DecodePNG(nullptr, 0));
  // The untouched bytes must still decode, which shows that the refusals above come from the
  // damage.
  EXPECT_TRUE(DecodePNG(png.data(), png.size()));
}

}  // namespace
}  // namespace cg
