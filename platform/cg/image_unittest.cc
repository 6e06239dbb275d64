/*
 * Checks which bitmap layouts an Image accepts, who owns its bytes, and what colours come out when
 * it is drawn. The first test feeds one table to both the copying and the borrowing constructor,
 * which must agree. The ownership tests compare addresses and change the source afterwards. The
 * last test draws a table of layouts into a premultiplied bitmap context and compares the
 * resulting bytes.
 */
#include "platform/cg/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cg/bitmap_context.h"

namespace cg {
namespace {

// Checks nothing itself, so a test can also build layouts that must be refused.
BitmapLayout Layout(size_t width,
                    size_t height,
                    size_t bits_per_pixel,
                    size_t bytes_per_row,
                    uint32_t info) {
  BitmapLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits_per_pixel = bits_per_pixel;
  layout.bytes_per_row = bytes_per_row;
  layout.bitmap_info = info;
  return layout;
}

TEST(ImageTest, ChecksBytesAgainstTheLayout) {
  // No length in the table exceeds these 64 bytes, so an accepted case never reaches past the
  // buffer.
  const std::vector<uint8_t> bytes(64);
  struct Case {
    BitmapLayout layout;
    // For the first two cases, two strides of 12 plus 2 * 4 bytes for the last row make 32, so 32
    // is accepted and 31 is not.
    size_t length;
    bool accepted;
  } cases[] = {
      // The last row needs only its pixels, not a whole stride.
      {Layout(2, 3, 32, 12, kImageAlphaNoneSkipLast), 12 * 2 + 8, true},
      {Layout(2, 3, 32, 12, kImageAlphaNoneSkipLast), 12 * 2 + 7, false},
      {Layout(3, 1, 24, 9, kImageAlphaNone), 9, true},
      {Layout(3, 1, 24, 8, kImageAlphaNone), 9, false},  // row too short
      {Layout(0, 1, 32, 4, kImageAlphaFirst), 4, false},
      {Layout(kMaxImageSide + 1, 1, 32, 4 * (kMaxImageSide + 1),
              kImageAlphaFirst),
       64, false},
      {Layout(1, 1, 32, 4, kImageAlphaNone), 4, false},   // 32 bits, no alpha
      {Layout(1, 1, 24, 3, kImageAlphaFirst), 3, false},  // 24 bits, alpha
      {Layout(1, 1, 32, 4, kImageAlphaOnly), 4, false},
      {Layout(1, 1, 32, 4, kImageAlphaFirst | kBitmapByteOrder16Little), 4,
       false},
      {Layout(1, 1, 32, 4, kImageAlphaFirst | kBitmapFloatComponents), 4,
       false},
      {Layout(1, 1, 16, 2, kImageAlphaNone), 2, false},
  };
  for (const Case& c : cases) {
    // The cases carry no names, so the trace prints the layout to say which one failed.
    SCOPED_TRACE(testing::Message()
                 << c.layout.width << "x" << c.layout.height << " bpp "
                 << c.layout.bits_per_pixel << " info " << c.layout.bitmap_info
                 << " length " << c.length);
    EXPECT_EQ(c.accepted, Image::CreateCopy(c.layout, bytes.data(), c.length,
                                            false) != nullptr);
    EXPECT_EQ(c.accepted, Image::CreateInPlace(c.layout, bytes.data(), c.length,
                                               false) != nullptr);
  }
  // The layout and length are valid here, so the null pointer alone must cause the refusal.
  EXPECT_FALSE(Image::CreateInPlace(Layout(1, 1, 32, 4, kImageAlphaFirst),
                                    nullptr, 4, false));
}

TEST(ImageTest, CopyAndInPlace) {
  // One byte more than the single pixel needs; the image keeps the whole length it was given.
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  const BitmapLayout layout = Layout(1, 1, 32, 4, kImageAlphaFirst);
  auto copy = Image::CreateCopy(layout, bytes.data(), bytes.size(), false);
  auto in_place =
      Image::CreateInPlace(layout, bytes.data(), bytes.size(), false);
  // Changing the source after both images exist tells them apart: the copy still has 1, while the
  // borrowed bytes show 9. An image made in place therefore depends on its source staying alive.
  bytes[0] = 9;
  EXPECT_EQ(1, copy->bytes()[0]);
  EXPECT_EQ(9, in_place->bytes()[0]);
  EXPECT_EQ(5u, copy->length());
  EXPECT_EQ(bytes.data(), in_place->bytes());
}

TEST(ImageTest, TakeBytesHandsOverOwnedBytes) {
  const BitmapLayout layout = Layout(1, 1, 32, 4, kImageAlphaFirst);
  std::vector<char> pixels = {1, 2, 3, 4};
  // Moving a vector hands on its buffer, so finding the same address at the end shows that no step
  // copied the pixels.
  const char* where = pixels.data();
  auto owner = Image::CreateWithPixels(layout, std::move(pixels), false);
  std::vector<char> taken = Image::TakeBytes(std::move(owner));
  EXPECT_EQ(where, taken.data());

  // Borrowed bytes belong to the caller and cannot be moved out, so they are copied, including the
  // fifth byte beyond the pixel.
  const std::vector<char> theirs = {5, 6, 7, 8, 9};
  std::vector<char> copied = Image::TakeBytes(
      Image::CreateInPlace(layout, theirs.data(), theirs.size(), false));
  EXPECT_EQ(theirs, copied);
  EXPECT_NE(theirs.data(), copied.data());
}

// Every readable layout, drawn over transparent black, gives the same
// premultiplied A, R, G, B pixel; the odd strides take the converting path.
TEST(ImageTest, EveryLayoutDrawsItsColours) {
  // Colour (R 0x60, G 0x40, B 0x20) at alpha 0x80 (or opaque).
  const uint8_t r = 0x60, g = 0x40, b = 0x20, a = 0x80;
  // Rounded as MultiplyByAlpha does: (0x60 * 0x80 + 127) / 255 = 12415 / 255, which gives 48, or
  // 0x30.
  const uint8_t pr = 0x30, pg = 0x20, pb = 0x10;  // premultiplied
  struct Case {
    size_t bits_per_pixel;
    uint32_t info;
    // Bytes in memory order. A little-endian 32-bit word reverses them, so alpha-first pixels are
    // stored as B, G, R, A.
    std::vector<uint8_t> pixel;
    std::vector<uint8_t> expected;  // A, R, G, B
  } cases[] = {
      {24, kImageAlphaNone, {r, g, b}, {0xFF, r, g, b}},
      {32, kImageAlphaNoneSkipLast, {r, g, b, 7}, {0xFF, r, g, b}},
      {32, kImageAlphaNoneSkipFirst, {7, r, g, b}, {0xFF, r, g, b}},
      {32, kImageAlphaPremultipliedFirst, {a, pr, pg, pb}, {a, pr, pg, pb}},
      {32, kImageAlphaPremultipliedLast, {pr, pg, pb, a}, {a, pr, pg, pb}},
      {32, kImageAlphaFirst, {a, r, g, b}, {a, pr, pg, pb}},
      {32, kImageAlphaLast, {r, g, b, a}, {a, pr, pg, pb}},
      {32,
       kImageAlphaFirst | kBitmapByteOrder32Little,
       {b, g, r, a},
       {a, pr, pg, pb}},
      {32,
       kImageAlphaPremultipliedFirst | kBitmapByteOrder32Little,
       {pb, pg, pr, a},
       {a, pr, pg, pb}},
      {32,
       kImageAlphaNoneSkipFirst | kBitmapByteOrder32Little,
       {b, g, r, 7},
       {0xFF, r, g, b}},
      {32,
       kImageAlphaPremultipliedLast | kBitmapByteOrder32Little,
       {a, pb, pg, pr},
       {a, pr, pg, pb}},
      {32,
       kImageAlphaNoneSkipLast | kBitmapByteOrder32Little,
       {7, b, g, r},
       {0xFF, r, g, b}},
      {32,
       kImageAlphaPremultipliedFirst | kBitmapByteOrder32Big,
       {a, pr, pg, pb},
       {a, pr, pg, pb}},
  };
  for (const Case& c : cases) {
    // Width 1 leaves 24-bit rows off word boundaries; a scale of 2 goes
    // through the general transform path, 1 through the pixel loop.
    for (size_t width : {size_t{1}, size_t{4}}) {
      for (size_t scale : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(testing::Message()
                     << "info " << c.info << " bpp " << c.bits_per_pixel
                     << " width " << width << " scale " << scale);
        std::vector<uint8_t> bytes;
        // The row repeats one pixel, so each drawn pixel has the same expected value even when the
        // picture is stretched to twice its width.
        for (size_t i = 0; i < width; ++i)
          bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
        auto image = Image::CreateCopy(
            Layout(width, 1, c.bits_per_pixel, bytes.size(), c.info),
            bytes.data(), bytes.size(), false);
        ASSERT_TRUE(image);
        const size_t drawn = width * scale;
        auto context = BitmapContext::Create(nullptr, drawn, 1, 0,
                                             kImageAlphaPremultipliedFirst);
        context->DrawImage({0, 0, float(drawn), 1}, *image);
        for (size_t i = 0; i < drawn; ++i) {
          EXPECT_EQ(c.expected,
                    std::vector<uint8_t>(context->data() + i * 4,
                                         context->data() + i * 4 + 4));
        }
      }
    }
  }
}

}  // namespace
}  // namespace cg
