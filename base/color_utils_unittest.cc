#include "base/color_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace color_utils {
namespace {

TEST(ColorUtilsTest, RgbToVideoRangeYCbCr) {
  struct Case {
    unsigned char rgb[3];
    int y, cb, cr;
  } cases[] = {
      // Chroma sums fall just under 128 and truncate.
      {{255, 255, 255}, 235, 127, 127},
      {{0, 0, 0}, 15, 128, 128},
      // Cr would be 255: every component is clamped to 235.
      {{255, 0, 0}, 76, 84, 235},
      {{0, 0, 255}, 29, 235, 107},
  };
  for (const Case& c : cases) {
    unsigned char y, cb, cr;
    __RGB888toYUV444(c.rgb, &y, &cb, &cr);
    EXPECT_EQ(c.y, y) << int(c.rgb[0]) << "," << int(c.rgb[1]) << ","
                      << int(c.rgb[2]);
    EXPECT_EQ(c.cb, cb);
    EXPECT_EQ(c.cr, cr);
  }
}

TEST(ColorUtilsTest, ArgbTo422AveragesChromaPerPair) {
  // First byte of each pixel is ignored.
  const char src[] = {0x12, '\xFF', '\xFF', '\xFF', 0x34, 0, 0, 0};
  char dst[4] = {};
  EXPECT_EQ(4, ARGBtoYUV422(src, dst, 2, 1));
  EXPECT_EQ((std::vector<int>{127, 235, 127, 15}),
            (std::vector<int>{(unsigned char)dst[0], (unsigned char)dst[1],
                              (unsigned char)dst[2], (unsigned char)dst[3]}));
}

// The 4:2:2 conversion converts runs of pixels at a time; it must give what
// the per-pixel conversion gives, pair by pair, at every width.
TEST(ColorUtilsTest, ArgbTo422GivesThePerPixelValues) {
  struct Case {
    int width;
    std::vector<unsigned> pixels;  // 0xRRGGBB, one row
  } cases[] = {
      {1, {0xFFFFFF}},
      {2, {0xBFBFBF, 0xBFBF00}},
      {2, {0x00BFBF, 0x00BF00}},
      {3, {0xBF00BF, 0xBF0000, 0x0000BF}},
      {4, {0x101010, 0x808080, 0xFF0000, 0x00FF00}},
      {5, {0x0000FF, 0x123456, 0xFEDCBA, 0x7F7F7F, 0x010203}},
      {19,
       {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
        0xFF00FF, 0x808080, 0x7F7F7F, 0x101010, 0xEBEBEB, 0x123456, 0x654321,
        0xABCDEF, 0xFEDCBA, 0x0F0F0F, 0xF0F0F0, 0x252525}},
  };
  for (const Case& c : cases) {
    std::vector<char> src;
    for (unsigned p : c.pixels)
      src.insert(src.end(), {0, char(p >> 16), char(p >> 8), char(p)});
    std::vector<char> dst(c.width * 2, 0x55);
    ASSERT_EQ(c.width * 2, ARGBtoYUV422(src.data(), dst.data(), c.width, 1));
    for (int pair = 0; pair < c.width / 2; ++pair) {
      unsigned char y[2], cb[2], cr[2];
      for (int i = 0; i < 2; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(
            &src[(pair * 2 + i) * 4 + 1]);
        __RGB888toYUV444(rgb, &y[i], &cb[i], &cr[i]);
      }
      SCOPED_TRACE(testing::Message()
                   << "width " << c.width << " pair " << pair);
      EXPECT_EQ((cb[0] + cb[1]) >> 1, (unsigned char)dst[pair * 4]);
      EXPECT_EQ(y[0], (unsigned char)dst[pair * 4 + 1]);
      EXPECT_EQ((cr[0] + cr[1]) >> 1, (unsigned char)dst[pair * 4 + 2]);
      EXPECT_EQ(y[1], (unsigned char)dst[pair * 4 + 3]);
    }
    if (c.width % 2) {
      EXPECT_EQ(0x55, dst[c.width * 2 - 2]);
    }
  }
}

// Across the colour space, in rows long enough for whole runs and a tail,
// every pixel pair gets the per-pixel values.
TEST(ColorUtilsTest, ArgbTo422GivesThePerPixelValuesEverywhere) {
  constexpr int kWidth = 1030;
  std::vector<char> src;
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 3)
        src.insert(src.end(), {0, char(r), char(g), char(b)});
    }
  }
  const int height = static_cast<int>(src.size() / 4 / kWidth);
  std::vector<char> dst(kWidth * 2 * height);
  ARGBtoYUV422(src.data(), dst.data(), kWidth, height);
  for (int pair = 0; pair < kWidth / 2 * height; ++pair) {
    unsigned char y[2], cb[2], cr[2];
    for (int i = 0; i < 2; ++i) {
      __RGB888toYUV444(
          reinterpret_cast<const unsigned char*>(&src[(pair * 2 + i) * 4 + 1]),
          &y[i], &cb[i], &cr[i]);
    }
    const unsigned char* got =
        reinterpret_cast<const unsigned char*>(&dst[pair * 4]);
    ASSERT_EQ((cb[0] + cb[1]) >> 1, got[0]) << "pair " << pair;
    ASSERT_EQ(y[0], got[1]) << "pair " << pair;
    ASSERT_EQ((cr[0] + cr[1]) >> 1, got[2]) << "pair " << pair;
    ASSERT_EQ(y[1], got[3]) << "pair " << pair;
  }
}

TEST(ColorUtilsTest, ArgbTo422SizingCall) {
  std::vector<char> src(640 * 480 * 4);
  char untouched = 7;
  EXPECT_EQ(640 * 2 * 480, ARGBtoYUV422(src.data(), nullptr, 640, 480));
  EXPECT_EQ(640 * 2 * 480, ARGBtoYUV422(nullptr, &untouched, 640, 480));
  EXPECT_EQ(7, untouched);
}

TEST(ColorUtilsTest, ArgbTo422KeepsRowsAlignedAtAnOddWidth) {
  // Three pixels a row: row 0 white, row 1 black.
  std::vector<char> src(3 * 2 * 4, 0);
  for (int i = 0; i < 12; ++i)
    src[i] = '\xFF';
  std::vector<char> dst(3 * 2 * 2, 0x55);
  EXPECT_EQ(12, ARGBtoYUV422(src.data(), dst.data(), 3, 2));
  EXPECT_EQ(235, (unsigned char)dst[1]);
  EXPECT_EQ(0x55, dst[4]);  // the odd pixel is not written
  EXPECT_EQ(15, (unsigned char)dst[6 + 1]);
  EXPECT_EQ(15, (unsigned char)dst[6 + 3]);
  EXPECT_EQ(0x55, dst[10]);
}

std::vector<int> Bytes(const std::vector<char>& bytes) {
  return std::vector<int>(bytes.begin(), bytes.end());
}

TEST(ColorUtilsTest, YCbCrToRgb) {
  struct Case {
    unsigned char y, cb, cr;
    int r, g, b;
  } cases[] = {
      {16, 128, 128, 0, 0, 0},
      {235, 128, 128, 255, 255, 255},
      {81, 90, 240, 255, 0, 0},
  };
  for (const Case& c : cases) {
    const char pairs[8] = {char(c.cb), char(c.y), char(c.cr), char(c.y),
                           char(c.cb), char(c.y), char(c.cr), char(c.y)};
    std::vector<char> rgb(6 * 2);
    YUV422toRGB(pairs, rgb.data(), 2, 2);
    EXPECT_EQ(c.r, (unsigned char)rgb[0]) << int(c.y);
    EXPECT_EQ(c.g, (unsigned char)rgb[1]);
    EXPECT_EQ(c.b, (unsigned char)rgb[2]);
    EXPECT_EQ(rgb[0], rgb[3]);
  }
}

TEST(ColorUtilsTest, Yuv422LeavesAnOddLastRow) {
  // Two pixels a row, three rows, all white.
  const std::vector<char> src = {'\x80', '\xEB', '\x80', '\xEB',
                                 '\x80', '\xEB', '\x80', '\xEB',
                                 '\x80', '\xEB', '\x80', '\xEB'};
  std::vector<char> rgb(2 * 3 * 3, 0x11);
  EXPECT_EQ(18, YUV422toRGB(src.data(), rgb.data(), 2, 3));
  EXPECT_EQ(std::vector<int>(12, -1), Bytes({rgb.begin(), rgb.begin() + 12}));
  EXPECT_EQ(std::vector<int>(6, 0x11), Bytes({rgb.begin() + 12, rgb.end()}));
}

TEST(ColorUtilsTest, Yuv420ChromaPairServesATwoByTwoBlock) {
  // 4x2 picture: left block grey levels, right block reddish.
  const unsigned char luma[] = {16,  235, 81, 81,  //
                                235, 16,  81, 81};
  const unsigned char chroma[] = {128, 128, 90, 240};
  std::vector<char> rgb(4 * 2 * 3);
  EXPECT_EQ(24, YUV420BiPlanarToRGB(reinterpret_cast<const char*>(luma),
                                    reinterpret_cast<const char*>(chroma),
                                    rgb.data(), 4, 2));
  auto pixel = [&](int x, int y) {
    const char* p = &rgb[(y * 4 + x) * 3];
    return std::vector<int>{(unsigned char)p[0], (unsigned char)p[1],
                            (unsigned char)p[2]};
  };
  EXPECT_EQ((std::vector<int>{0, 0, 0}), pixel(0, 0));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), pixel(1, 0));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), pixel(0, 1));
  EXPECT_EQ((std::vector<int>{0, 0, 0}), pixel(1, 1));
  for (int x = 2; x < 4; ++x) {
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(x, y));
  }
}

// The R, G, B, X form converts most of a row 16 pixels at a time; every
// pixel must get the values of the R, G, B form, for every chroma pair, at a
// width that leaves a tail and an odd last column and row.
TEST(ColorUtilsTest, Yuv420ToRgbxGivesTheRgbValues) {
  for (const int width : {512, 67}) {
    // Chroma row k holds the pairs (j, k) for every j, so the 512-wide
    // picture meets every Cb, Cr pair; luma walks through every value.
    const int height = 2 * 256 + 1;
    std::vector<char> luma(width * height), chroma(width * (height / 2));
    for (size_t i = 0; i < luma.size(); ++i)
      luma[i] = static_cast<char>(i * 7 + i / width);
    for (int row = 0; row < height / 2; ++row) {
      for (int pair = 0; pair < width / 2; ++pair) {
        chroma[row * width + pair * 2] = static_cast<char>(pair);
        chroma[row * width + pair * 2 + 1] = static_cast<char>(row);
      }
    }
    std::vector<char> rgb(width * height * 3, 0x55);
    std::vector<char> rgbx(width * height * 4, 0x55);
    YUV420BiPlanarToRGB(luma.data(), chroma.data(), rgb.data(), width, height);
    EXPECT_EQ(width * height * 4,
              YUV420BiPlanarToRGBX(luma.data(), chroma.data(), rgbx.data(),
                                   width, height));
    for (int i = 0; i < width * height; ++i) {
      const bool written =
          i / width < height / 2 * 2 && i % width < width / 2 * 2;
      ASSERT_EQ(written ? '\xFF' : 0x55, rgbx[i * 4 + 3]) << width << ": " << i;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(rgb[i * 3 + c], rgbx[i * 4 + c]) << width << ": " << i;
    }
  }
}

// The planes must carry what the R, G, B route followed by JFIF's
// conversion and 4:2:0 averaging gives, wherever that route clips nothing:
// every Cb, Cr pair and every luma value, at a width that leaves tails in
// both planes, from rows with gaps.
TEST(ColorUtilsTest, Yuv420ToFullRangePlanesGivesWhatTheRgbRouteGives) {
  constexpr int kWidth = 66;
  constexpr int kChromaWidth = kWidth / 2;
  constexpr int kHeight = (65536 + kChromaWidth - 1) / kChromaWidth * 2;
  constexpr int kLumaRowBytes = kWidth + 10;
  constexpr int kChromaRowBytes = kWidth + 6;
  std::vector<char> luma(kWidth * kHeight), chroma(kWidth * kHeight / 2);
  for (size_t i = 0; i < luma.size(); ++i)
    luma[i] = static_cast<char>(i * 7 + i / kWidth);
  for (size_t pair = 0; pair < chroma.size() / 2; ++pair) {
    chroma[pair * 2] = static_cast<char>(pair);
    chroma[pair * 2 + 1] = static_cast<char>(pair >> 8);
  }
  std::vector<char> padded_luma(kLumaRowBytes * kHeight, '\xA5');
  std::vector<char> padded_chroma(kChromaRowBytes * kHeight / 2, '\xA5');
  for (int row = 0; row < kHeight; ++row) {
    std::copy_n(&luma[row * kWidth], kWidth, &padded_luma[row * kLumaRowBytes]);
    if (row < kHeight / 2) {
      std::copy_n(&chroma[row * kWidth], kWidth,
                  &padded_chroma[row * kChromaRowBytes]);
    }
  }
  std::vector<unsigned char> y(kWidth * kHeight), cb(luma.size() / 4),
      cr(luma.size() / 4);
  YUV420BiPlanarToFullRangePlanes(padded_luma.data(), kLumaRowBytes,
                                  padded_chroma.data(), kChromaRowBytes, kWidth,
                                  kHeight, y.data(), cb.data(), cr.data());

  std::vector<char> rgb(kWidth * kHeight * 3);
  YUV420BiPlanarToRGB(luma.data(), chroma.data(), rgb.data(), kWidth, kHeight);
  auto channel = [&](int x, int row, int c) {
    return static_cast<double>(
        static_cast<unsigned char>(rgb[(row * kWidth + x) * 3 + c]));
  };
  int compared = 0;
  for (int row = 0; row < kHeight; row += 2) {
    for (int x = 0; x < kWidth; x += 2) {
      double blue = 0, red = 0;
      bool clipped = false;
      for (int i = 0; i < 4; ++i) {
        const int px = x + i % 2, py = row + i / 2;
        const double r = channel(px, py, 0), g = channel(px, py, 1),
                     b = channel(px, py, 2);
        clipped |= std::min({r, g, b}) == 0 || std::max({r, g, b}) == 255;
        const double want = 0.299 * r + 0.587 * g + 0.114 * b;
        if (!clipped) {
          ASSERT_NEAR(y[py * kWidth + px], want, 1) << px << "," << py;
        }
        blue += (-0.168736 * r - 0.331264 * g + 0.5 * b + 128) / 4;
        red += (0.5 * r - 0.418688 * g - 0.081312 * b + 128) / 4;
      }
      if (clipped)
        continue;
      ++compared;
      const size_t at = row / 2 * kChromaWidth + x / 2;
      ASSERT_NEAR(cb[at], blue, 1) << x << "," << row;
      ASSERT_NEAR(cr[at], red, 1) << x << "," << row;
    }
  }
  // Most pairs lie outside what R, G, B holds; enough remain.
  EXPECT_GT(compared, 1000);
  // The range ends meet.
  const char ends[] = {16, '\xEB', 16, '\xEB'};
  const char neutral[] = {'\x80', '\x80'};
  unsigned char ends_y[4], ends_cb[2], ends_cr[2];
  YUV420BiPlanarToFullRangePlanes(ends, 2, neutral, 2, 2, 2, ends_y, ends_cb,
                                  ends_cr);
  EXPECT_EQ(0, ends_y[0]);
  EXPECT_EQ(255, ends_y[1]);
  EXPECT_EQ(128, ends_cb[0]);
  EXPECT_EQ(128, ends_cr[0]);
}

}  // namespace
}  // namespace color_utils
