/*
 * Exercises the bitmap context by drawing small pictures and comparing the pixels that come out.
 * Helpers turn literals of the form 0xAARRGGBB into images and read a context back into the same
 * form, so expected results can be laid out like a picture, top row first. Results are held
 * against hand-written pixels, against a second drawing of the same picture in another layout, or
 * against pixman called directly. The transform accumulates and drawn pixels stay, so tests with
 * tables of cases make a new context for each drawing and set its transform before they draw.
 */
#include "platform/cg/bitmap_context.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace cg {
namespace {

// Pixels as 0xAARRGGBB, stored A, R, G, B in memory (premultiplied first).
std::vector<uint8_t> ArgbBytes(const std::vector<uint32_t>& pixels) {
  // Shifting the bytes out one by one fixes their order in memory whatever the byte order of the
  // host: 0x80FF0001 becomes 80, FF, 00, 01.
  std::vector<uint8_t> bytes;
  for (uint32_t p : pixels) {
    bytes.insert(bytes.end(), {uint8_t(p >> 24), uint8_t(p >> 16),
                               uint8_t(p >> 8), uint8_t(p)});
  }
  return bytes;
}

std::unique_ptr<Image> ArgbImage(size_t width,
                                 const std::vector<uint32_t>& pixels,
                                 bool interpolate = false) {
  // The height follows from the pixel count, so `width` must be non-zero and divide it: six pixels
  // at width 3 give two rows. Values are passed on as they are, so a translucent pixel must
  // already be premultiplied, such as 0x80800000 for half-covering red.
  BitmapLayout layout;
  layout.width = width;
  layout.height = pixels.size() / width;
  layout.bytes_per_row = width * 4;
  layout.bitmap_info = kImageAlphaPremultipliedFirst;
  const std::vector<uint8_t> bytes = ArgbBytes(pixels);
  return Image::CreateWithPixels(
      layout, std::vector<char>(bytes.begin(), bytes.end()), interpolate);
}

std::unique_ptr<BitmapContext> ArgbContext(size_t width, size_t height) {
  // Null data makes the context own a zeroed buffer, which is why pixels that nothing was drawn on
  // are expected to read as `_`.
  return BitmapContext::Create(nullptr, width, height, 0,
                               kImageAlphaPremultipliedFirst);
}

// Row-major pixels of the context, top row first, as 0xAARRGGBB.
std::vector<uint32_t> Pixels(BitmapContext& context) {
  std::vector<uint32_t> pixels;
  for (size_t y = 0; y < context.height(); ++y) {
    // Rows are stepped by the context's own stride, not by width x 4, so padding after a row would
    // be skipped.
    const uint8_t* row = context.data() + y * context.bytes_per_row();
    for (size_t x = 0; x < context.width(); ++x) {
      const uint8_t* p = row + x * 4;
      pixels.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
                       uint32_t(p[2]) << 8 | p[3]);
    }
  }
  return pixels;
}

// Full alpha makes the premultiplied and plain forms of these colours the same. They differ from
// one another, so a pixel in the wrong place shows up, and a swap of red and blue would turn A
// into C. `_` is the cleared bitmap.
constexpr uint32_t A = 0xFFFF0000, B = 0xFF00FF00, C = 0xFF0000FF,
                   D = 0xFFFFFF00, E = 0xFF00FFFF, F = 0xFFFF00FF, _ = 0;

TEST(BitmapContextTest, RefusesLayoutsSizesAndBuffers) {
  // The alignment makes `buffer + 1` certain to be misaligned, and keeps the two cases with bad
  // row lengths from being refused for their address instead.
  alignas(4) uint8_t buffer[64];
  struct Case {
    void* data;
    size_t width, height, bytes_per_row;
    uint32_t info;
  } cases[] = {
      {nullptr, 2, 2, 0, kImageAlphaNoneSkipLast},
      {nullptr, 2, 2, 0,
       kImageAlphaPremultipliedFirst | kBitmapByteOrder32Little},
      {nullptr, 0, 2, 0, kImageAlphaPremultipliedFirst},
      {nullptr, kMaxImageSide + 1, 1, 0, kImageAlphaPremultipliedFirst},
      {buffer, 2, 2, 4, kImageAlphaPremultipliedFirst},   // rows too short
      {buffer, 2, 2, 10, kImageAlphaPremultipliedFirst},  // not a word apart
      {buffer + 1, 2, 2, 8, kImageAlphaPremultipliedFirst},
  };
  // Each case breaks a single rule, so a refusal can be put down to that rule. With two pixels to
  // a row, 4 bytes is less than the 8 needed, while 10 is enough but no multiple of 4.
  for (const Case& c : cases) {
    EXPECT_FALSE(BitmapContext::Create(c.data, c.width, c.height,
                                       c.bytes_per_row, c.info))
        << c.width << "x" << c.height << " info " << c.info;
  }
  auto own = BitmapContext::Create(nullptr, 3, 2, 0, kImageAlphaNoneSkipFirst);
  ASSERT_TRUE(own);
  // A stride of 0 with null data is worked out from the width: 3 x 4 = 12.
  EXPECT_EQ(12u, own->bytes_per_row());
  auto over =
      BitmapContext::Create(buffer, 2, 2, 16, kImageAlphaPremultipliedFirst);
  ASSERT_TRUE(over);
  // Rows 16 bytes apart are accepted for 8 bytes of pixels, and the context must draw straight
  // into the caller's memory, not into a copy.
  EXPECT_EQ(buffer, over->data());
}

TEST(BitmapContextTest, UserSpaceIsYUpFromTheBottomLeft) {
  auto context = ArgbContext(4, 3);
  auto image = ArgbImage(2, {A, B, C, D});
  // The rectangle spans y from 0 to 2 in a bitmap 3 high. As y runs upwards, that is rows 1 and 2
  // in memory, and row 0 stays clear.
  context->DrawImage({0, 0, 2, 2}, *image);
  // The picture sits in the bottom rows, upright.
  EXPECT_EQ((std::vector<uint32_t>{_, _, _, _,  //
                                   A, B, _, _,  //
                                   C, D, _, _}),
            Pixels(*context));
}

TEST(BitmapContextTest, TransformsTurnMirrorAndClip) {
  // A 3x2 picture:  A B C
  //                 D E F
  auto image = ArgbImage(3, {A, B, C, D, E, F});
  auto square = ArgbImage(2, {A, B, C, D});
  // `Concat` applies its first argument first. A quarter turn takes (x, y) to (-y, x), which puts
  // the 3x2 picture at x from -2 to 0; the shift by 2 brings it back onto the 2x3 bitmap, with A
  // at the bottom left. The float angles only come near true quarter turns, yet the pixels must
  // match exactly.
  struct Case {
    const char* name;
    const Image* image;
    size_t width, height;
    AffineTransform ctm;
    Rect rect;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"quarter turn is counterclockwise",
       image.get(),
       2,
       3,
       Concat(MakeRotation(1.5707964f), MakeTranslation(2, 0)),
       {0, 0, 3, 2},
       {C, F, B, E, A, D}},
      {"half turn",
       image.get(),
       3,
       2,
       Concat(MakeRotation(3.1415927f), MakeTranslation(3, 2)),
       {0, 0, 3, 2},
       {F, E, D, C, B, A}},
      {"three-quarter turn",
       image.get(),
       2,
       3,
       Concat(MakeRotation(4.712389f), MakeTranslation(0, 3)),
       {0, 0, 3, 2},
       {D, A, E, B, F, C}},
      {"mirror left to right",
       image.get(),
       3,
       2,
       Concat(MakeScale(-1, 1), MakeTranslation(3, 0)),
       {0, 0, 3, 2},
       {C, B, A, F, E, D}},
      {"mirror top to bottom",
       image.get(),
       3,
       2,
       Concat(MakeScale(1, -1), MakeTranslation(0, 2)),
       {0, 0, 3, 2},
       {D, E, F, A, B, C}},
      {"clipped on the left",
       image.get(),
       2,
       2,
       {},
       {-1, 0, 3, 2},
       {B, C, E, F}},
      {"scaled up without smoothing",
       square.get(),
       4,
       2,
       {},
       {0, 0, 4, 2},
       {A, A, B, B, C, C, D, D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = ArgbContext(c.width, c.height);
    // The new context starts from the default transform; on a shared one the turns of earlier
    // cases would pile up.
    context->ConcatCTM(c.ctm);
    context->DrawImage(c.rect, *c.image);
    EXPECT_EQ(c.expected, Pixels(*context));
  }
}

TEST(BitmapContextTest, OpaquePicturesTurnAsPremultipliedOnesDo) {
  // Opaque pictures are put in a word at a time and turned in blocks; each
  // turn and mirror, with sides that are not whole blocks, must give what
  // the same picture with its alpha spelt out gives.
  constexpr size_t kWidth = 70, kHeight = 37;
  // The multiplication scatters the index over the colour bits so that neighbours differ: pixel 0
  // is 0xFF000000 and pixel 1 is 0xFF9E3779. A pixel that lands one place off is then noticed.
  std::vector<uint32_t> argb;
  for (size_t i = 0; i < kWidth * kHeight; ++i)
    argb.push_back(0xFF000000u | uint32_t(i * 2654435761u >> 8));
  auto reference = ArgbImage(kWidth, argb);
  struct Layout {
    const char* name;
    uint32_t bitmap_info;
    int r, g, b;  // byte offsets
  } layouts[] = {
      {"R, G, B, X", kImageAlphaNoneSkipLast, 0, 1, 2},
      {"X, R, G, B", kImageAlphaNoneSkipFirst, 1, 2, 3},
      {"B, G, R, X", kImageAlphaNoneSkipFirst | kBitmapByteOrder32Little, 2, 1,
       0},
  };
  const float w = kWidth, h = kHeight;
  // Each shift brings the turned picture back to the origin: the quarter turn leaves x from -h to
  // 0 and needs h, the three-quarter turn leaves y from -w to 0 and needs w. `sideways` marks
  // turns that swap the sides of the bitmap.
  struct Turn {
    float angle, tx, ty;
    bool sideways;
  } turns[] = {{0, 0, 0, false},
               {1.5707964f, h, 0, true},
               {3.1415927f, w, h, false},
               {4.712389f, 0, w, true}};
  // A rectangle in place, and one that hangs over two edges.
  const Rect rects[] = {{0, 0, w, h}, {-5, 3, w, h}};
  for (const Layout& layout : layouts) {
    // The X byte is never written and stays 0. Were it taken for alpha, the picture would no
    // longer match the opaque reference.
    std::vector<char> bytes(kWidth * kHeight * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
      bytes[i * 4 + layout.r] = char(argb[i] >> 16);
      bytes[i * 4 + layout.g] = char(argb[i] >> 8);
      bytes[i * 4 + layout.b] = char(argb[i]);
    }
    BitmapLayout opaque_layout;
    opaque_layout.width = kWidth;
    opaque_layout.height = kHeight;
    opaque_layout.bytes_per_row = kWidth * 4;
    opaque_layout.bitmap_info = layout.bitmap_info;
    auto opaque =
        Image::CreateWithPixels(opaque_layout, std::move(bytes), false);
    ASSERT_TRUE(opaque);
    for (const Turn& turn : turns) {
      for (bool mirrored : {false, true}) {
        for (const Rect& rect : rects) {
          SCOPED_TRACE(testing::Message()
                       << layout.name << ", turn " << turn.angle
                       << (mirrored ? ", mirrored" : "") << ", rect at "
                       << rect.x << "," << rect.y);
          const size_t width = turn.sideways ? kHeight : kWidth;
          const size_t height = turn.sideways ? kWidth : kHeight;
          std::vector<uint32_t> drawn[2];
          for (int i = 0; i < 2; ++i) {
            auto context = ArgbContext(width, height);
            // Concatenated before the turn, the mirror acts after it, since later calls apply to
            // user space first. It therefore flips about the width of the bitmap, which for
            // sideways turns is the picture's height.
            if (mirrored) {
              context->ConcatCTM(
                  Concat(MakeScale(-1, 1), MakeTranslation(width, 0)));
            }
            context->ConcatCTM(Concat(MakeRotation(turn.angle),
                                      MakeTranslation(turn.tx, turn.ty)));
            context->DrawImage(rect, i == 0 ? *reference : *opaque);
            drawn[i] = Pixels(*context);
          }
          // This only demands that the two layouts agree; where pixels belong after a turn is
          // pinned by TransformsTurnMirrorAndClip.
          EXPECT_EQ(drawn[0], drawn[1]);
        }
      }
    }
  }
}

TEST(BitmapContextTest, CtmCallsApplyToUserSpaceFirst) {
  // Translate, then rotate: a point is turned first, then moved.
  auto context = ArgbContext(3, 2);
  // The corner (3, 2) is turned to (-3, -2) and then moved to (0, 0). In the opposite order the
  // picture would land wholly outside the bitmap and leave it clear.
  context->TranslateCTM(3, 2);
  context->RotateCTM(3.1415927f);
  // The temporary image dies at the end of this statement, which is enough because drawing is
  // finished when the call returns.
  context->DrawImage({0, 0, 3, 2}, *ArgbImage(3, {A, B, C, D, E, F}));
  EXPECT_EQ((std::vector<uint32_t>{F, E, D, C, B, A}), Pixels(*context));
}

TEST(BitmapContextTest, SmoothedScalingBlendsNeighbours) {
  auto context = ArgbContext(4, 1);
  // Pixel centres fall at 0.25, 0.75, 1.25 and 1.75 in the source, whose own centres are 0.5 and
  // 1.5. The outer two lie beyond those centres and take the edge colour; the inner two are about
  // a quarter and three quarters white.
  context->DrawImage({0, 0, 4, 1}, *ArgbImage(2, {0xFF000000, 0xFFFFFFFF},
                                              /*interpolate=*/true));
  const std::vector<uint32_t> pixels = Pixels(*context);
  // Edges keep their colour; the middle pixels lie between.
  EXPECT_EQ(0xFF000000u, pixels[0]);
  EXPECT_EQ(0xFFFFFFFFu, pixels[3]);
  EXPECT_GT(pixels[1] & 0xFF, 0u);
  EXPECT_LT(pixels[2] & 0xFF, 0xFFu);
}

// Smoothed scaling gives pixman's bilinear filter's bytes with the edge
// pixels extended, for reductions and enlargements, odd sizes, pictures two
// pixels wide or one row high, upright and mirrored, premultiplied and
// opaque.
TEST(BitmapContextTest, SmoothedScalingGivesPixmansBytes) {
  struct Case {
    int image_width, image_height, width, height;
  } cases[] = {
      {640, 480, 320, 240},   {1280, 720, 320, 180}, {1920, 1080, 320, 180},
      {1080, 1920, 135, 240}, {352, 288, 320, 240},  {97, 61, 45, 29},
      {2, 5, 7, 9},           {300, 1, 77, 3},       {45, 29, 97, 61},
      {3, 3, 320, 240},       {1000, 7, 3, 2},
  };
  // A fixed seed makes failures repeatable. It runs on from case to case, so reordering the table
  // changes the bytes each case gets.
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    // Premultiplied pixels of any value: over the cleared bitmap each
    // scaled byte then stands as it is.
    std::vector<char> bytes(size_t(c.image_width) * c.image_height * 4);
    for (char& byte : bytes) {
      seed = seed * 1103515245 + 12345;
      // Takes bits 23 to 30, as the low bits of a generator of this kind repeat after short
      // periods.
      byte = char(seed >> 23);
    }
    std::vector<uint32_t> expected(size_t(c.width) * c.height);
    // Source and target share one format, so each byte is scaled in its own position and the
    // channel names do not matter. Pixman works directly on the vectors, which must outlive both
    // images.
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8b8g8r8, c.image_width, c.image_height,
        reinterpret_cast<uint32_t*>(bytes.data()), c.image_width * 4);
    pixman_image_t* target = pixman_image_create_bits(
        PIXMAN_a8b8g8r8, c.width, c.height, expected.data(), c.width * 4);
    // Pixman's transform maps target to source, so the factors are source over target: 640 into
    // 320 gives 2.
    const pixman_f_transform_t scale = {
        {{float(c.image_width) / c.width, 0, 0},
         {0, float(c.image_height) / c.height, 0},
         {0, 0, 1}}};
    pixman_transform_t transform;
    ASSERT_TRUE(pixman_transform_from_pixman_f_transform(&transform, &scale));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Without padding, samples past the border would blend with transparent black and the edges
    // would fade.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    // SRC replaces the target, leaving the scaled bytes unblended in `expected`.
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0,
                             0, 0, c.width, c.height);
    pixman_image_unref(source);
    pixman_image_unref(target);

    // The same bytes as A, R, G, B premultiplied, each put as it is, and as
    // opaque R, G, B, X, put as A, R, G, B.
    struct Layout {
      uint32_t info;
      // Turns a scaled word into the word expected in the bitmap, both read on a little-endian
      // host. For R, G, B, X the shift drops X and makes room for A in the lowest byte:
      // 0x44332211, bytes 11 22 33 44, becomes 0x332211FF, bytes FF 11 22 33.
      uint32_t (*put)(uint32_t scaled);
    } layouts[] = {
        {kImageAlphaPremultipliedFirst, [](uint32_t p) { return p; }},
        {kImageAlphaNoneSkipLast, [](uint32_t p) { return p << 8 | 0xFF; }},
    };
    for (const Layout& l : layouts) {
      BitmapLayout layout;
      layout.width = c.image_width;
      layout.height = c.image_height;
      layout.bytes_per_row = layout.width * 4;
      layout.bitmap_info = l.info;
      auto image = Image::CreateWithPixels(layout, bytes, /*interpolate=*/true);
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.image_width << "x" << c.image_height << " into "
                     << c.width << "x" << c.height << " layout " << l.info
                     << (mirrored ? " mirrored" : ""));
        auto context = ArgbContext(c.width, c.height);
        if (mirrored)
          context->ConcatCTM({-1, 0, 0, 1, float(c.width), 0});
        // The rectangle fills the bitmap, so the context scales by the same factors as the
        // reference.
        context->DrawImage({0, 0, float(c.width), float(c.height)}, *image);
        for (int y = 0; y < c.height; ++y) {
          const auto* row = reinterpret_cast<const uint32_t*>(
              context->data() + y * context->bytes_per_row());
          for (int x = 0; x < c.width; ++x) {
            // A mirrored drawing must be the exact reverse of the upright one: at width 7, pixel 0
            // is compared with pixel 6.
            const int from = mirrored ? c.width - 1 - x : x;
            // Asserting ends the test at the first difference instead of reporting thousands of
            // pixels.
            ASSERT_EQ(l.put(expected[size_t(y) * c.width + from]), row[x])
                << "pixel " << x << ", " << y;
          }
        }
      }
    }
  }
}

TEST(BitmapContextTest, FillRectCompositesTheFillColour) {
  auto context = ArgbContext(3, 2);
  context->SetRGBFillColor(0, 0, 0, 1);
  context->FillRect({-1, 1, 3, 5});  // clipped to the top-left 2x1
  // Half alpha is 127.5 of 255 and is expected to round up to 0x80; premultiplied, red becomes
  // 0x80 as well. The fill covers the right-hand column, which is still clear, so the colour
  // stands unblended.
  context->SetRGBFillColor(1, 0, 0, 0.5f);
  context->FillRect({2, 0, 1, 2});
  EXPECT_EQ((std::vector<uint32_t>{0xFF000000, 0xFF000000, 0x80800000,  //
                                   _, _, 0x80800000}),
            Pixels(*context));
}

TEST(BitmapContextTest, DrawingCompositesOverWhatIsThere) {
  auto context = ArgbContext(1, 1);
  context->SetRGBFillColor(0, 0, 1, 1);
  context->FillRect({0, 0, 1, 1});
  context->DrawImage({0, 0, 1, 1}, *ArgbImage(1, {0x80800000}));
  // The source leaves 255 - 128 = 127 parts of what lies beneath: blue falls to 0x7F, red is 0x80,
  // and alpha adds up to 0x80 + 0x7F = 0xFF.
  EXPECT_EQ(0xFF80007Fu, Pixels(*context)[0]);

  // Scaled: the translucent pixel blends, the opaque one covers.
  auto wide = ArgbContext(4, 1);
  wide->SetRGBFillColor(0, 0, 1, 1);
  wide->FillRect({0, 0, 4, 1});
  // Each source pixel covers two bitmap pixels, and with smoothing off no mixed colour appears
  // between them.
  wide->DrawImage({0, 0, 4, 1}, *ArgbImage(2, {0x80800000, B}));
  EXPECT_EQ((std::vector<uint32_t>{0xFF80007F, 0xFF80007F, B, B}),
            Pixels(*wide));
}

TEST(BitmapContextTest, CreateImageCopiesThePixels) {
  auto context = ArgbContext(2, 1);
  context->DrawImage({0, 0, 2, 1}, *ArgbImage(2, {A, B}));
  std::unique_ptr<Image> image = context->CreateImage();
  ASSERT_TRUE(image);
  // Drawing again after the copy shows whether the image has its own pixels: it must still hold A
  // and B, not C.
  context->DrawImage({0, 0, 2, 1}, *ArgbImage(2, {C, C}));
  EXPECT_EQ(
      ArgbBytes({A, B}),
      std::vector<uint8_t>(image->bytes(), image->bytes() + image->length()));
  // The info must carry over too, or the copied bytes would be read in another channel order.
  EXPECT_EQ(kImageAlphaPremultipliedFirst, image->bitmap_info());
}

}  // namespace
}  // namespace cg
